// The bridge's keyed half where it shares the page's world, run by the engine's own JavaScript on
// an engine made in the context (shared_world_engine.js): whatever a page replaces after the
// document-start scripts ran, its calls still reach the native side with the key, and no function,
// getter or listener of the page ever sees the key.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "config/capability.h"
#include "js_engine.h"
#include "page_scripts.h"
#include "webview/document_scripts.h"

namespace cvn::bridge {
namespace {

using testing::Engine;

constexpr std::string_view kKey = "KEYkeyKEYkeyKEYkey12";
constexpr std::string_view kShim =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s => "
    "window.chrome.webview.postMessage(s) }) });";

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bridge make_bridge() {
    return Bridge(config::shipped_capability("localhost:8443"), std::string(kKey),
                  {.plugins = {},
                   .diagnostic = {},
                   .post_to_main = {},
                   .paths = {},
                   .fill_random = {},
                   .scheme_urls = platform::SchemeUrlForm::localhost_subdomain,
                   .read_off_main = {},
                   .own_world = false});
}

// A document on the made engine, after its document-start scripts: the message shim, the marker,
// the invoke script and the bundle (the plugins need a real document).
void load_document(Engine& engine, const platform::BridgeScripts& bridge, bool top_frame = true) {
    ASSERT_EQ(engine.evaluate(read_file(CVN_SOURCE_DIR "/tests/unit/backend/shared_world_engine.js")), "undefined");
    if (!top_frame) engine.evaluate("top = {};");
    for (const std::string& script : {std::string(kShim), std::string(scripts::kWebviewDesktopMarker), bridge.invoke,
                                      webview::initialisation_bundle(bridge, false)}) {
        const std::string result = engine.evaluate(script);
        ASSERT_EQ(result.rfind("threw", 0), std::string::npos) << result << "\n" << script.substr(0, 200);
    }
}

// The page's attack: every built-in the transport could touch is replaced by one that looks for
// the key in its receiver and arguments, getters and setters on Object.prototype look for it in
// whatever object they are read from or written to, and the page listens for the bridge's events.
constexpr std::string_view kAttack = R"JS((() => {
  const KEY = globalThis.KEY;
  delete globalThis.KEY;
  // The window is the page's anyway, and what the native side got is the test's.
  const skipped = [globalThis, globalThis.engine];
  const apply = Reflect.apply;
  const ownKeys = Reflect.ownKeys;
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const includes = String.prototype.includes;
  const indexOf = String.prototype.indexOf;
  const seen = globalThis.seen = [];
  let busy = false;
  function holds(value, depth) {
    if (typeof value === 'string') return apply(includes, value, [KEY]);
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 3) return false;
    if (value === skipped[0] || value === skipped[1]) return false;
    let names;
    try { names = ownKeys(value); } catch (_) { return false; }
    for (let i = 0; i < names.length; i++) {
      const d = describe(value, names[i]);
      if (d !== undefined && 'value' in d && holds(d.value, depth + 1)) return true;
    }
    return false;
  }
  function note(where, receiver, args) {
    if (busy || globalThis.verifying) return;
    busy = true;
    try {
      if (holds(receiver, 0)) seen[seen.length] = where + ' (receiver)';
      for (let i = 0; i < args.length; i++) if (holds(args[i], 0)) seen[seen.length] = where + ' (argument)';
    } finally {
      busy = false;
    }
  }
  function hook(owner, name, label) {
    const d = describe(owner, name);
    if (d === undefined) return;
    if (typeof d.value === 'function') {
      const original = d.value;
      define(owner, name, { configurable: true, writable: true, value: function (...args) {
        note(label, this, args);
        return new.target ? Reflect.construct(original, args) : apply(original, this, args);
      } });
    } else if (typeof d.get === 'function') {
      const original = d.get;
      define(owner, name, { configurable: true, get() { note(label, this, []); return apply(original, this, []); } });
    }
  }
  const table = [
    [globalThis, ['fetch', 'Headers', 'String', 'encodeURIComponent'], 'window.'],
    [Headers.prototype, ['append', 'set', 'get'], 'Headers.'],
    [Response.prototype, ['text', 'arrayBuffer', 'headers'], 'Response.'],
    [Promise.prototype, ['then', 'catch', 'finally'], 'Promise.'],
    [Promise, ['resolve', 'reject'], 'Promise.'],
    [String.prototype, ['slice', 'split', 'indexOf', 'charCodeAt', 'trim', 'concat', 'replace', 'substring', 'at',
                        'startsWith', 'endsWith', 'toString', 'valueOf'], 'String.'],
    [Array.prototype, ['push', 'join', 'map', 'forEach', 'slice', 'indexOf', 'concat', Symbol.iterator], 'Array.'],
    [RegExp.prototype, ['exec', 'test', Symbol.match, Symbol.replace, Symbol.split], 'RegExp.'],
    [JSON, ['stringify', 'parse'], 'JSON.'],
    [Object, ['keys', 'create', 'defineProperty', 'assign', 'entries', 'fromEntries', 'freeze'], 'Object.'],
    [Reflect, ['apply', 'construct'], 'Reflect.'],
    [Function.prototype, ['call', 'apply', 'bind', 'toString'], 'Function.'],
    [EventTarget.prototype, ['addEventListener', 'dispatchEvent'], 'EventTarget.'],
    [Event.prototype, ['stopImmediatePropagation', 'type'], 'Event.'],
    [CustomEvent.prototype, ['detail'], 'CustomEvent.'],
    [chrome.webview, ['postMessage', 'addEventListener'], 'chrome.webview.'],
    [globalThis, ['File', 'DataTransfer', 'DragEvent', 'Error'], 'window.'],
    [Document.prototype, ['elementFromPoint'], 'Document.'],
    [ShadowRoot.prototype, ['elementFromPoint'], 'ShadowRoot.'],
    [Element.prototype, ['shadowRoot'], 'Element.'],
    [DataTransfer.prototype, ['items', 'files', 'effectAllowed'], 'DataTransfer.'],
    [DataTransferItemList.prototype, ['add'], 'DataTransferItemList.'],
    [console, ['error'], 'console.'],
  ];
  for (const [owner, names, prefix] of table) for (const name of names) hook(owner, name, prefix + String(name));
  // A string separator's own split method, which split asks for first.
  define(String.prototype, Symbol.split, { configurable: true, value: function (text, limit) {
    note('String[Symbol.split]', this, [text]);
    const parts = [];
    let from = 0;
    for (let at; (at = apply(indexOf, text, [String(this), from])) >= 0; from = at + String(this).length) {
      parts[parts.length] = text.substring(from, at);
    }
    parts[parts.length] = text.substring(from);
    return limit === undefined ? parts : parts.slice(0, limit);
  } });
  for (const name of ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode',
                      'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window', 'then', 'detail',
                      'head', 'key', 'Cvn-Invoke-Key', 'Cvn-Callback', 'Content-Type', 'toJSON', 'Cvn-Channel-Id',
                      'Cvn-Frame', 'dataTransfer', 'lastModified', 'bubbles', 'cancelable', 'clientX']) {
    define(Object.prototype, name, {
      configurable: true,
      get() { note('get Object.prototype.' + name, this, []); return undefined; },
      set(value) {
        note('set Object.prototype.' + name, this, [value]);
        define(this, name, { value, writable: true, enumerable: true, configurable: true });
      },
    });
  }
  for (const type of ['cvn:bridge-request', 'cvn:bridge-answer', 'cvn:ipc-message']) {
    window.addEventListener(type, event => note('listener ' + type, event, [event.detail]), true);
  }
})())JS";

class SharedWorldBridge : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.set("KEY", std::string(kKey));
        load_document(engine_, bridge_.scripts());
        ASSERT_EQ(engine_.evaluate(std::string(kAttack)), "undefined");
        engine_.evaluate(
            "var results = {}; var bridge = window.__CVN_BRIDGE__;"
            "function call(label, ...args) { bridge.invoke(...args).then("
            "  value => { results[label] = JSON.stringify(value); },"
            "  failure => { results[label] = 'failed ' + failure; }); }");
    }
    // What the page's hooks saw; read with the hooks quiet.
    std::string leaks() { return engine_.evaluate("verifying = true; seen.join('; ')"); }

    Bridge bridge_ = make_bridge();
    Engine engine_;
};

TEST_F(SharedWorldBridge, SchemeRequestsCarryTheKeyThatNoPageHookSees) {
    engine_.evaluate(
        "call('plain', 'plugin:notification|notify', { options: { title: 'Hi' } });"
        "call('headers', 'plugin:notification|notify', {}, { headers: { 'X-Mine': 'yes', "
        "                 'cvn-invoke-key': 'mine', 'Cvn-Frame': 'inner' } });"
        "call('bytes', 'plugin:opener|open_url', new Uint8Array([1, 2, 3]));");
    EXPECT_EQ(leaks(), "");
    EXPECT_EQ(engine_.evaluate("JSON.stringify(results)"),
              R"({"plain":"{\"answered\":1}","headers":"{\"answered\":2}","bytes":"{\"answered\":3}"})");
    EXPECT_EQ(engine_.evaluate("engine.fetches.map(f => f.url).join(' ')"),
              "http://ipc.localhost/plugin%3Anotification%7Cnotify http://ipc.localhost/plugin%3Anotification%7Cnotify "
              "http://ipc.localhost/plugin%3Aopener%7Copen_url");
    // Each with this process's key once, and the bridge's own headers over the page's.
    for (int i = 0; i < 3; ++i) {
        const std::string headers = engine_.evaluate("engine.fetches[" + std::to_string(i) + "].headers.join('|')");
        EXPECT_NE(headers.find("cvn-invoke-key: " + std::string(kKey)), std::string::npos) << headers;
        EXPECT_EQ(headers.find("cvn-invoke-key"), headers.rfind("cvn-invoke-key")) << headers;
        EXPECT_NE(headers.find("cvn-frame: top"), std::string::npos) << headers;
        EXPECT_EQ(headers.find("cvn-frame"), headers.rfind("cvn-frame")) << headers;
    }
    EXPECT_NE(engine_.evaluate("engine.fetches[1].headers.join('|')").find("x-mine: yes"), std::string::npos);
    EXPECT_EQ(engine_.evaluate("Array.from(engine.fetches[2].body).join()"), "1,2,3");
}

TEST_F(SharedWorldBridge, PostedMessagesCarryTheKeyThatNoPageHookSees) {
    // A document whose policy refuses the scheme posts its calls from then on.
    engine_.evaluate(
        "engine.blocked = true; call('first', 'plugin:notification|notify', { title: 'a' });"
        "call('second', 'plugin:notification|notify', { title: 'b' });");
    ASSERT_EQ(engine_.evaluate("engine.posts.length"), "2");
    for (int i = 0; i < 2; ++i) {
        const std::string posted = engine_.evaluate("engine.posts[" + std::to_string(i) + "]");
        EXPECT_TRUE(posted.ends_with(R"(,"__cvnInvokeKey":")" + std::string(kKey) + "\"}")) << posted;
        EXPECT_TRUE(posted.starts_with(R"({"cmd":"plugin:notification|notify","callback":)")) << posted;
    }
    // The native side's replies, on the channel, settle the calls they name.
    engine_.evaluate(
        "verifying = true; const ids = engine.posts.map(p => JSON.parse(p));"
        "verifying = false;"
        "engine.reply('j' + ids[1].callback + '\\n{\"r\":2}'); engine.reply('j' + ids[0].error + '\\n\"no\"');");
    EXPECT_EQ(leaks(), "");
    EXPECT_EQ(engine_.evaluate("JSON.stringify(results)"), R"({"second":"{\"r\":2}","first":"failed no"})");
}

// A drop's files are fetched with the key and reach the element under the point as a drop when
// the page takes the drag by cancelling the over, as a leave when it does not; a frame under the
// point gets nothing and nothing is fetched.
TEST_F(SharedWorldBridge, DroppedFilesAreFetchedWithTheKeyThatNoPageHookSees) {
    engine_.evaluate(
        "var got = ''; var take = true;"
        "function under(element) { for (const type of ['dragenter', 'dragover', 'drop', 'dragleave']) {"
        "  element.addEventListener(type, e => { if (type === 'dragover' && take) e.preventDefault();"
        "    const f = e.dataTransfer.files; got += type + ' ' + f.length + ' ' + f[0].name + ' ' + f[0].type + '|'; "
        "});"
        "} engine.atPoint = element; }"
        "var drop = () => bridge.dropFiles(3, 4, [{ id: '101', name: 'a.txt', type: 'text/plain', lastModified: 5,"
        "                                          size: 0 }]);"
        "under(new HTMLElement()); drop();");
    // Each evaluation runs its promises' tasks before the next.
    engine_.evaluate("var taken = got; got = ''; take = false; drop();");
    engine_.evaluate("var left = got; got = ''; take = true; under(new HTMLIFrameElement()); drop();");
    EXPECT_EQ(leaks(), "");
    EXPECT_EQ(engine_.evaluate("taken"),
              "dragenter 1 a.txt text/plain|dragover 1 a.txt text/plain|drop 1 a.txt text/plain|");
    EXPECT_EQ(engine_.evaluate("left"),
              "dragenter 1 a.txt text/plain|dragover 1 a.txt text/plain|dragleave 1 a.txt text/plain|");
    EXPECT_EQ(engine_.evaluate("got"), "");
    ASSERT_EQ(engine_.evaluate("engine.fetches.length"), "2");
    EXPECT_EQ(engine_.evaluate("engine.fetches[0].url"), "http://ipc.localhost/plugin%3A__channel__%7Cfetch");
    const std::string headers = engine_.evaluate("engine.fetches[0].headers.join('|')");
    EXPECT_NE(headers.find("cvn-invoke-key: " + std::string(kKey)), std::string::npos) << headers;
    EXPECT_NE(headers.find("cvn-channel-id: 101"), std::string::npos) << headers;
}

// A frame cannot post to the native side on this engine: its call fails at once, saying why,
// rather than waiting for an answer that never comes.
TEST(SharedWorldFrame, PostedCallsFailAtOnceSayingWhy) {
    Engine engine;
    load_document(engine, make_bridge().scripts(), false);
    engine.evaluate(
        "var got; engine.blocked = true; window.__CVN_BRIDGE__.invoke('plugin:notification|notify', {})"
        ".catch(failure => { got = failure; });");
    EXPECT_EQ(engine.evaluate("got"),
              "Error: bridge messages cannot be posted from a frame here: only the ipc scheme "
              "carries its calls");
    EXPECT_EQ(engine.evaluate("engine.posts.length"), "0");
}

// The keyed half alone, with a small bound, and a listener in the place of the page's half.
class SharedWorldBounds : public ::testing::Test {
protected:
    static constexpr int kLimit = 1024;
    void SetUp() override {
        ASSERT_EQ(engine_.evaluate(read_file(CVN_SOURCE_DIR "/tests/unit/backend/shared_world_engine.js")),
                  "undefined");
        engine_.evaluate(std::string(scripts::kWebviewDesktopMarker));
        std::string keyed = main_world_script(kKey, platform::SchemeUrlForm::localhost_subdomain);
        const std::string limit = "const messageLimit = " + std::to_string(kMaxMessage) + ";";
        ASSERT_NE(keyed.find(limit), std::string::npos);
        keyed.replace(keyed.find(limit), limit.size(), "const messageLimit = " + std::to_string(kLimit) + ";");
        ASSERT_EQ(engine_.evaluate(keyed), "undefined");
        engine_.evaluate(
            "var answers = []; window.addEventListener('cvn:bridge-answer', e => answers.push(e.detail));"
            "var post = window.__CVN_BRIDGE__.keyedPost;");
    }
    // A message as the page's half writes it, `size` characters long.
    static std::string message(int callback, int size) {
        const std::string head = R"({"cmd":"c","callback":)" + std::to_string(callback) + R"(,"error":)" +
                                 std::to_string(callback + 1) + R"(,"payload":")";
        return head + std::string(static_cast<std::size_t>(size) - head.size() - 2, 'x') + "\"}";
    }
    // Posts each, and tells what became of each: "sent" or the refusal the page got.
    std::string post(const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& text : texts) {
            engine_.set("text", text);
            out += engine_.evaluate(
                       "(() => { const before = engine.posts.length; post(text);"
                       "return engine.posts.length > before ? 'sent' : answers.pop(); })()") +
                   "|";
        }
        return out;
    }
    Engine engine_;
};

TEST_F(SharedWorldBounds, OneMessageAndThoseWaitingForAnswersAreBounded) {
    const std::string too_large = "j2\n\"bridge message too large: the limit is 0.0009765625 MiB\"|";
    EXPECT_EQ(post({message(1, kLimit + 1)}), too_large);
    EXPECT_EQ(post({message(1, kLimit)}), "sent|");
    const std::string too_many =
        "j12\n\"too many bridge messages in flight: the limit is 0.0009765625 MiB at once per document\"|";
    EXPECT_EQ(post({message(11, 100)}), too_many);
    // Its answer, by either identifier, frees its place. A text the page's half did not write is
    // never counted, since no answer names it, but is refused all the same while the bound is full.
    engine_.evaluate("engine.reply('j2\\n\"done\"')");
    EXPECT_EQ(post({message(11, 100), message(21, 100), message(31, 100), message(41, 100)}), "sent|sent|sent|sent|");
    EXPECT_EQ(post({message(51, 100)}),
              "j52\n\"too many bridge messages in flight: the limit is 0.0009765625 MiB "
              "at once per document\"|");
    EXPECT_EQ(post({"[\"not a message\"]", std::string(kLimit + 1, ' ')}),
              "ctoo many bridge messages in flight: the limit is 0.0009765625 MiB at once per document|"
              "cbridge message too large: the limit is 0.0009765625 MiB|");
    engine_.evaluate("engine.reply('b11\\n[]'); engine.reply('j22\\n1')");
    EXPECT_EQ(post({"[\"not a message\"]", message(61, 100), message(71, 100), message(81, 100)}),
              "sent|sent|sent|j82\n\"too many bridge messages in flight: the limit is 0.0009765625 MiB at once per "
              "document\"|");
    // Every message sent carried the key last.
    EXPECT_EQ(engine_.evaluate("engine.posts.every(p => p.endsWith('\"__cvnInvokeKey\":\"" + std::string(kKey) +
                               "\"}') || p === '[\"not a message\"]')"),
              "true");
}

}  // namespace
}  // namespace cvn::bridge
