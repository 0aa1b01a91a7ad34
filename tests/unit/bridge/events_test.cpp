/*
 * Checks the event system from the name rules up to the plugin's commands. An emission is matched
 * twice: target_reaches decides by a page's labels, listener_hears by what the listener registered
 * for. ListenerTable combines both and groups the matching listener ids by document, and the event
 * plugin turns each group into one script for that page. Fake web views record the scripts, so the
 * tests read what a page would have been given to run. A document is known by its web view and
 * document number, so raising the number stands for a reload.
 */
#include "bridge/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bridge/builtin_events.h"
#include "bridge/event_plugin.h"
#include "bridge/page_outbox.h"
#include "platform/window.h"

namespace cvn::bridge {
namespace {

using Kind = EventTarget::Kind;

// Stands in for a real web view: scripts are recorded in order instead of run, and evaluation
// always succeeds. The fields are public so that a test can raise document_number to act out a
// reload and can read or empty the scripts.
class View final : public platform::WebView {
public:
    explicit View(std::string label) : label_(std::move(label)) {}
    std::string_view label() const override { return label_; }
    std::uint64_t document() const override { return document_number; }
    Result<void> evaluate_script(std::string_view script) override {
        scripts.emplace_back(script);
        return {};
    }
    std::string label_;
    std::uint64_t document_number = 1;
    std::vector<std::string> scripts;
};

// Runs what is handed to the main thread at once: the test is the main thread.
const auto kNow = std::make_shared<PageOutbox>([](std::function<void()> task) { task(); });

// A document shown in a web view of its own, labelled after its window unless told otherwise.
struct Page {
    explicit Page(std::string window, std::string webview = {})
        : window_label(window),
          webview_label(webview.empty() ? window : webview),
          view(std::make_shared<View>(webview_label)) {}
    // Takes the document number at the moment of the call. A handle made before the number is
    // raised therefore still names the old document, which is what the reload tests rely on.
    // Passing false for top_frame gives a handle for a frame inside the page.
    PageHandle handle(bool top_frame = true) const {
        return PageHandle(view, "https://localhost:8443/__test/x", view->document(), top_frame, kNow);
    }
    ListenerPage where(bool top_frame = true) const {
        return ListenerPage{handle(top_frame), window_label, webview_label};
    }

    std::string window_label;
    std::string webview_label;
    std::shared_ptr<View> view;
};

// The label stays empty for kinds that take none, such as Any and App.
EventTarget target(Kind kind, std::string label = {}) { return EventTarget{kind, std::move(label)}; }

TEST(EventNames, OnlyLettersDigitsAndFourMarks) {
    for (std::string_view name : {"a", "Z9", "cvn://resize", "a-b/c:d_e", "0", "::"}) {
        EXPECT_TRUE(valid_event_name(name)) << name;
    }
    // The names are string views because one holds a NUL byte: the explicit length 5 keeps it,
    // where a plain literal would end at "nul". The bytes c3 a9 are a letter in UTF-8 but not an
    // ASCII one, so they are refused too.
    for (std::string_view name :
         std::initializer_list<std::string_view>{"", "has space", "it's", "a\"b", "a.b", "a\\b", "new\nline", "semi;",
                                                 "\xc3\xa9", "tab\t", std::string_view("nul\0x", 5), "a+b"}) {
        EXPECT_FALSE(valid_event_name(name)) << name;
    }
    // The refused name is repeated at the end of the message as it was given.
    EXPECT_EQ(check_event_name("my event").error().message,
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: my event");
    EXPECT_TRUE(check_event_name("cvn://drag-drop"));
}

TEST(EventTargets, DecodeEverySixKindsAndRefuseTheRest) {
    struct Case {
        std::string json;
        // Empty means that decoding must fail for this JSON.
        std::optional<EventTarget> expected;
    };
    // Kinds are case-sensitive, so "any" is refused. A label is ignored where the kind needs none,
    // and where one is needed it must be a string: an empty string passes, a missing label or the
    // number 7 does not.
    const std::vector<Case> cases = {
        {R"({"kind":"Any"})", target(Kind::any)},
        {R"({"kind":"Any","label":"ignored"})", target(Kind::any)},
        {R"({"kind":"AnyLabel","label":"main"})", target(Kind::any_label, "main")},
        {R"({"kind":"App"})", target(Kind::app)},
        {R"({"kind":"Window","label":"main"})", target(Kind::window, "main")},
        {R"({"kind":"Webview","label":""})", target(Kind::webview, "")},
        {R"({"kind":"WebviewWindow","label":"w"})", target(Kind::webview_window, "w")},
        {R"({"kind":"Window"})", std::nullopt},
        {R"({"kind":"Window","label":7})", std::nullopt},
        {R"({"kind":"any"})", std::nullopt},
        {R"({"kind":"__proto__"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"("main")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        EventTarget decoded;
        const auto ok = decode_arg(*base::parse_json(c.json), decoded);
        EXPECT_EQ(ok.has_value(), c.expected.has_value()) << c.json;
        // Refused inputs end here, since there is no decoded target to compare; a mismatch between
        // the two has already been reported above.
        if (!ok || !c.expected) continue;
        EXPECT_EQ(decoded, *c.expected) << c.json;
        // Written back, it reads the same.
        EventTarget again;
        ASSERT_TRUE(decode_arg(target_json(decoded), again)) << c.json;
        EXPECT_EQ(again, decoded) << c.json;
    }
    // A quote in the label must come out escaped, because this JSON is also placed inside the
    // listen script. App is written without a label key.
    EXPECT_EQ(base::to_json(target_json(target(Kind::webview_window, "a\"b"))),
              R"({"kind":"WebviewWindow","label":"a\"b"})");
    EXPECT_EQ(base::to_json(target_json(target(Kind::app))), R"({"kind":"App"})");
}

// The pages: "main" (window and web view main), "side" (a web view side in the window main) and
// "other" (window and web view other).
TEST(EventTargets, WhichPagesATargetReaches) {
    struct Case {
        EventTarget target;
        bool main, side, other;
    };
    // App reaches no page at all. AnyLabel matches either the window or the web view label, so
    // "main" reaches side through its window. WebviewWindow needs both labels to match: "main"
    // misses side because its web view is named differently, and "side" misses it because its
    // window is main.
    const std::vector<Case> cases = {
        {target(Kind::any), true, true, true},
        {target(Kind::app), false, false, false},
        {target(Kind::any_label, "main"), true, true, false},
        {target(Kind::any_label, "side"), false, true, false},
        {target(Kind::window, "main"), true, true, false},
        {target(Kind::window, "side"), false, false, false},
        {target(Kind::webview, "main"), true, false, false},
        {target(Kind::webview, "side"), false, true, false},
        {target(Kind::webview_window, "main"), true, false, false},
        {target(Kind::webview_window, "side"), false, false, false},
        {target(Kind::window, "nobody"), false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = base::to_json(target_json(c.target));
        EXPECT_EQ(target_reaches(c.target, "main", "main"), c.main) << name;
        EXPECT_EQ(target_reaches(c.target, "main", "side"), c.side) << name;
        EXPECT_EQ(target_reaches(c.target, "other", "other"), c.other) << name;
    }
}

TEST(EventTargets, WhatAListenerHears) {
    struct Case {
        // The first is what the listener registered for, the second is where the emission was
        // sent.
        EventTarget listened, addressed;
        bool hears;
    };
    // Any on either side always matches, even against App. Otherwise App matches only App, and the
    // labelled kinds need equal labels. Window and Webview do not match each other even with the
    // same label, while AnyLabel and WebviewWindow match both of them.
    const std::vector<Case> cases = {
        {target(Kind::any), target(Kind::window, "main"), true},
        {target(Kind::window, "main"), target(Kind::any), true},
        {target(Kind::any), target(Kind::app), true},
        {target(Kind::app), target(Kind::app), true},
        {target(Kind::app), target(Kind::window, "main"), false},
        {target(Kind::any_label, "main"), target(Kind::app), false},
        {target(Kind::any_label, "main"), target(Kind::window, "main"), true},
        {target(Kind::any_label, "main"), target(Kind::webview, "main"), true},
        {target(Kind::webview, "main"), target(Kind::any_label, "main"), true},
        {target(Kind::any_label, "main"), target(Kind::any_label, "other"), false},
        {target(Kind::window, "main"), target(Kind::window, "main"), true},
        {target(Kind::window, "main"), target(Kind::window, "other"), false},
        {target(Kind::window, "main"), target(Kind::webview, "main"), false},
        {target(Kind::webview, "main"), target(Kind::window, "main"), false},
        {target(Kind::webview_window, "main"), target(Kind::window, "main"), true},
        {target(Kind::webview, "main"), target(Kind::webview_window, "main"), true},
        {target(Kind::webview_window, "main"), target(Kind::webview_window, "other"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listener_hears(c.listened, c.addressed), c.hears)
            << base::to_json(target_json(c.listened)) << " hears " << base::to_json(target_json(c.addressed));
    }
}

TEST(EventScripts, EmissionIsTheDispatchCallWithTheListenersIds) {
    // The ids appear in the script in the order given, as a plain array after the event object.
    const std::uint32_t ids[] = {3, 12};
    EXPECT_EQ(emit_script("cvn://resize", *base::parse_json(R"({"width":800,"height":600})"), ids),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: 'cvn://resize', payload: {\"width\":800,\"height\":600}}, [3,12]) })()");
    // Payload text is never taken for a token, and the line separators a string may hold are escaped.
    const std::uint32_t one[] = {1};
    // The bytes e2 80 a8 are U+2028, which must come out as the six characters of its escape. The
    // payload also holds the text of a template token, which would be replaced by the ids if
    // tokens were filled in after the payload was inserted.
    EXPECT_EQ(emit_script("e", base::JsonValue("__CVN_IDS__ \xe2\x80\xa8"), one),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: 'e', payload: \"__CVN_IDS__ \\u2028\"}, [1]) })()");
}

TEST(EventScripts, ListenRecordsTargetAndHandlerUnderTheEventId) {
    const std::string script = listen_script("a:b", 42, target(Kind::any_label, "main\u2029"), 4294967295u);
    for (std::string_view part :
         {"'__internal_unstable_listeners_object_id__'", "const event = \"a:b\";",
          "Object.defineProperty(listeners[event], 42, {",
          R"(value: { target: {"kind":"AnyLabel","label":"main\u2029"}, handlerId: 4294967295 },)",
          "configurable: true", "Object.create(null)"}) {
        // Looks for the parts that matter rather than the whole script, so its other text can
        // change without breaking this test.
        EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;
    }
    // A token left over would mean that part of the script template was never filled in.
    EXPECT_EQ(script.find("__CVN_"), std::string::npos) << script;
}

TEST(ListenerTable, DeliversPerDocumentToWhatTheTargetReaches) {
    // Main and side share the window main but have web views of their own, so they count as two
    // documents and get separate deliveries.
    const Page main("main"), side("main", "side"), other("other");
    ListenerTable table;
    const auto add = [&](const Page& page, std::string event, EventTarget listened) {
        auto id = table.add(std::move(event), std::move(listened), page.where());
        EXPECT_TRUE(id) << (id ? "" : id.error().message);
        // Zero marks a failed add. It cannot be mistaken for a real listener here, as identifiers
        // start at 1.
        return id.value_or(0);
    };
    const std::uint32_t m1 = add(main, "ping", target(Kind::any));
    const std::uint32_t s1 = add(side, "ping", target(Kind::any));
    const std::uint32_t o1 = add(other, "ping", target(Kind::any));
    // This one listens to the web view main only, so it stays silent when the window main is
    // addressed, although its page is reached.
    const std::uint32_t m2 = add(main, "ping", target(Kind::webview, "main"));
    const std::uint32_t m3 = add(main, "pong", target(Kind::any));
    // Listening to App makes this listener hear only emissions to everyone or to Any. An emission
    // to App itself reaches no page, so it is not delivered there either.
    const std::uint32_t s2 = add(side, "ping", target(Kind::app));
    EXPECT_EQ(std::set<std::uint32_t>({m1, s1, o1, m2, m3, s2}).size(), 6u) << "identifiers are unique";
    EXPECT_EQ(m1, 1u);

    // Which document hears an emission of "ping", as "label:ids" in the order the documents first
    // listened; nullopt is an emission to everyone.
    const auto heard = [&](std::optional<EventTarget> to) {
        std::vector<std::string> out;
        // A null target pointer means everyone, which is a different input from a target of kind
        // Any but must give the same deliveries.
        for (const Delivery& d : table.deliveries("ping", to ? &*to : nullptr)) {
            // Pages are recognised by document and not by label, which is how the table itself
            // must group them.
            std::string line(d.page.same_document(main.handle())   ? "main"
                             : d.page.same_document(side.handle()) ? "side"
                                                                   : "other");
            for (std::uint32_t id : d.ids) line += ":" + std::to_string(id);
            out.push_back(line);
        }
        return out;
    };
    using Lines = std::vector<std::string>;
    const std::string M1 = std::to_string(m1), M2 = std::to_string(m2), S1 = std::to_string(s1),
                      S2 = std::to_string(s2), O1 = std::to_string(o1);
    // A listener is delivered to only if its page is reached and it also hears the target. For the
    // window main, both main and side are reached; m1 and s1 listen to Any and hear it, m2 wants a
    // web view and s2 wants App, so the lines are main with m1 and side with s1. The listener m3
    // appears nowhere, as it waits for "pong".
    const std::vector<std::pair<std::optional<EventTarget>, Lines>> cases = {
        {std::nullopt, {"main:" + M1 + ":" + M2, "side:" + S1 + ":" + S2, "other:" + O1}},
        {target(Kind::any), {"main:" + M1 + ":" + M2, "side:" + S1 + ":" + S2, "other:" + O1}},
        {target(Kind::app), {}},
        {target(Kind::any_label, "main"), {"main:" + M1 + ":" + M2, "side:" + S1}},
        {target(Kind::window, "main"), {"main:" + M1, "side:" + S1}},
        {target(Kind::webview, "main"), {"main:" + M1 + ":" + M2}},
        {target(Kind::webview, "side"), {"side:" + S1}},
        {target(Kind::webview_window, "main"), {"main:" + M1 + ":" + M2}},
        {target(Kind::webview_window, "other"), {"other:" + O1}},
        {target(Kind::window, "nobody"), {}},
    };
    for (const auto& [to, expected] : cases) {
        EXPECT_EQ(heard(to), expected) << (to ? base::to_json(target_json(*to)) : "everyone");
    }
    EXPECT_TRUE(table.deliveries("nobody-listens", nullptr).empty());
}

TEST(ListenerTable, OnlyTheListeningDocumentRemovesItsListener) {
    const Page main("main"), other("other");
    ListenerTable table;
    // An empty target is the default one, which is Any.
    const std::uint32_t id = *table.add("ping", {}, main.where());
    // Removal needs the event name, the id and the listening document to match together. Each of
    // these four calls gets one of them wrong, and the size check after them shows that the table
    // was left as it was.
    EXPECT_FALSE(table.remove("ping", id, other.handle()));
    EXPECT_FALSE(table.remove("ping", id, main.handle(false)));  // a frame of the page
    EXPECT_FALSE(table.remove("pong", id, main.handle()));
    EXPECT_FALSE(table.remove("ping", id + 1, main.handle()));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.remove("ping", id, main.handle()));
    // A second removal of the same listener reports false, so a caller can tell that nothing was
    // removed.
    EXPECT_FALSE(table.remove("ping", id, main.handle()));
    EXPECT_TRUE(table.deliveries("ping", nullptr).empty());
}

TEST(ListenerTable, ListenersGoWithTheirDocument) {
    Page main("main");
    Page other("other");
    ListenerTable table;
    ASSERT_TRUE(table.add("ping", {}, other.where()));
    other.view.reset();  // its web view is gone
    // A page that reloads again and again, listening each time, never has more than its last
    // documents' listeners in the table.
    std::size_t largest = 0;
    // In total 15000 listeners are added and none is removed by hand. The table can stay under 200
    // only if adding also clears out listeners whose document is gone, so the largest size is
    // taken inside the loop and not just at the end.
    for (int reload = 0; reload < 5000; ++reload) {
        ++main.view->document_number;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.add("ping", {}, main.where()));
        largest = std::max(largest, table.size());
    }
    EXPECT_LT(largest, 200u);
    // Old documents' listeners still in the table are not sent to.
    const auto deliveries = table.deliveries("ping", nullptr);
    ASSERT_FALSE(deliveries.empty());
    // The list may still hold deliveries for earlier documents. Sending through their handles must
    // do nothing, because the web view now shows another document, so exactly one script arrives
    // however many deliveries there are.
    for (const Delivery& d : deliveries) d.page.send("stale()");
    EXPECT_EQ(main.view->scripts, (std::vector<std::string>{"stale()"}));
    // Documents come in the order they first listened, so the last delivery belongs to the current
    // one, with the three listeners of its final round.
    EXPECT_EQ(deliveries.back().ids.size(), 3u);
}

TEST(ListenerTable, RefusesFramesAndFloods) {
    const Page main("main"), other("other");
    ListenerTable table;
    EXPECT_EQ(table.add("ping", {}, main.where(false)).error().message, kFrameListenerText);
    // Fills the allowance with listeners for one event. The next add uses another event name and
    // is still refused, so the limit counts a document's listeners across names.
    for (std::size_t i = 0; i < kMaxListenersPerDocument; ++i) ASSERT_TRUE(table.add("ping", {}, main.where()));
    EXPECT_EQ(table.add("pong", {}, main.where()).error().message, kTooManyListenersText);
    EXPECT_TRUE(table.add("ping", {}, other.where())) << "another document has its own allowance";
    // Identifiers start at 1, so this removes the first listener added above. That frees one
    // place, and the add after it succeeds.
    ASSERT_TRUE(table.remove("ping", 1, main.handle()));
    EXPECT_TRUE(table.add("ping", {}, main.where()));
}

// The table is used from every thread that emits while the main thread adds and removes.
TEST(ListenerTable, SafeFromManyThreads) {
    const Page main("main");
    ListenerTable table;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // A document with no matching listener must be left out of the deliveries rather
                // than appear with an empty list, even while the main thread is removing.
                for (const Delivery& d : table.deliveries("ping", nullptr)) EXPECT_FALSE(d.ids.empty());
            }
        });
    }
    // Each even round removes what it added, so 1000 of the 2000 listeners remain. They all belong
    // to one document, so kMaxListenersPerDocument has to be at least 1000 for the adds to
    // succeed.
    for (int round = 0; round < 2000; ++round) {
        const auto id = table.add("ping", {}, main.where());
        ASSERT_TRUE(id);
        if (round % 2 == 0) {
            EXPECT_TRUE(table.remove("ping", *id, main.handle()));
        }
    }
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(table.size(), 1000u);
}

// Through the event plugin, as the bridge runs it: the listen script goes to the listening document,
// emissions to every document that hears them, one script each, and nothing into a reloaded one.
TEST(EventPlugin, ListenEmitAndUnlistenReachTheRightDocuments) {
    auto events = std::make_shared<EventSystem>();
    const Plugin plugin = event_plugin(events);
    const Page main("main"), other("other");

    struct Answer {
        bool ok = false;
        std::string json;
    };
    // Runs one plugin command as if the page had invoked it. The answer is written by the
    // resolver's callback into a local variable, so the command has to answer before run returns;
    // otherwise the result stays not ok with empty text. The command must exist in the plugin, as
    // the found entry is used unchecked.
    const auto call = [&](const Page& page, std::string_view command, std::string payload, bool top_frame = true) {
        Answer answer;
        Invocation invocation;
        invocation.request.payload = *base::parse_json(payload);
        invocation.plugin = "event";
        invocation.command = command;
        invocation.window_label = page.window_label;
        invocation.webview_label = page.webview_label;
        invocation.page = page.handle(top_frame);
        plugin.find(command)->run(std::move(invocation), Resolver([&](InvokeResponse r) {
                                      answer.ok = r.ok;
                                      answer.json = base::to_json(std::get<base::JsonValue>(r.value));
                                  }));
        return answer;
    };
    // Takes the recorded scripts and leaves the list empty, so each check sees only what arrived
    // since the last one. Calls that ignore the result are there to clear the list.
    const auto sent = [](const Page& page) { return std::exchange(page.view->scripts, {}); };

    const Answer listened = call(main, "listen", R"({"event":"ping","target":{"kind":"Any"},"handler":77})");
    ASSERT_TRUE(listened.ok) << listened.json;
    // The answer to listen is the new event id as a JSON number. It is kept as text to be pasted
    // into later payloads and expected scripts.
    const std::string id = listened.json;
    const auto scripts = sent(main);
    ASSERT_EQ(scripts.size(), 1u);
    // The default target passed here must give the same script as the Any target in the request.
    EXPECT_EQ(scripts[0], listen_script("ping", static_cast<std::uint32_t>(std::stoul(id)), {}, 77));
    EXPECT_TRUE(call(other, "listen", R"({"event":"ping","handler":5})").ok) << "no target is Any";
    sent(other);

    EXPECT_EQ(call(other, "emit", R"({"event":"ping","payload":{"n":1}})").json, "null");
    EXPECT_EQ(sent(main), (std::vector<std::string>{
                              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
                              "fn({event: 'ping', payload: {\"n\":1}}, [" +
                              id + "]) })()"}));
    // The page that emits also listens, so it receives its own event.
    EXPECT_EQ(sent(other).size(), 1u);
    // The listener in main is registered for Any and would hear this, but its page is not in the
    // window addressed, so nothing is sent to it.
    EXPECT_TRUE(call(main, "emit_to", R"({"target":{"kind":"Window","label":"other"},"event":"ping"})").ok);
    EXPECT_TRUE(sent(main).empty());
    ASSERT_EQ(sent(other).size(), 1u);

    // Another document cannot take the listener away; its own document can.
    EXPECT_TRUE(call(other, "unlisten", R"({"event":"ping","eventId":)" + id + "}").ok);
    call(other, "emit", R"({"event":"ping"})");
    EXPECT_EQ(sent(main).size(), 1u);
    EXPECT_TRUE(call(main, "unlisten", R"({"event":"ping","eventId":)" + id + "}").ok);
    sent(other);
    call(other, "emit", R"({"event":"ping"})");
    // Being empty also shows that unlisten itself sent no script to the page.
    EXPECT_TRUE(sent(main).empty());

    // A reloaded document is not the one that listened.
    EXPECT_TRUE(call(main, "listen", R"({"event":"ping","handler":1})").ok);
    sent(main);
    // The reload happens after listening, so the table still holds a listener whose handle names
    // the old document, and the emission must not run in the new one.
    ++main.view->document_number;
    call(other, "emit", R"({"event":"ping"})");
    EXPECT_TRUE(sent(main).empty());
}

TEST(EventPlugin, RefusalTexts) {
    auto events = std::make_shared<EventSystem>();
    const Plugin plugin = event_plugin(events);
    const Page main("main");
    const auto refusal = [&](std::string_view command, std::string payload, bool top_frame = true) {
        // Stays in place when the command succeeds, so an input that should have been refused
        // shows up plainly in the comparison.
        std::string text = "<answered ok>";
        Invocation invocation;
        invocation.request.payload = *base::parse_json(payload);
        invocation.command = command;
        invocation.window_label = invocation.webview_label = "main";
        invocation.page = main.handle(top_frame);
        plugin.find(command)->run(std::move(invocation), Resolver([&](InvokeResponse r) {
                                      if (!r.ok) text = std::get<base::JsonValue>(r.value).as_string();
                                  }));
        return text;
    };
    const std::string rule = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
    // The cases cover the name rule in all four commands, then missing keys and values of the
    // wrong type. In the emit_to case the JSON escape is parsed into a real newline, which the
    // message repeats unescaped. An event id given as the string "1" is not converted to a number.
    const std::vector<std::tuple<std::string_view, std::string, std::string>> cases = {
        {"listen", R"({"event":"my event","handler":1})", rule + "my event"},
        {"listen", R"({"event":"","handler":1})", rule},
        {"unlisten", R"({"event":"a'b","eventId":1})", rule + "a'b"},
        {"emit", R"({"event":"x y"})", rule + "x y"},
        {"emit_to", R"({"target":{"kind":"Any"},"event":"x\ny"})", rule + "x\ny"},
        {"listen", R"({"handler":1})", "command listen missing required key event"},
        {"listen", R"({"event":"ping"})", "command listen missing required key handler"},
        {"listen", R"({"event":"ping","handler":-1})",
         "invalid args `handler` for command `listen`: invalid type: number `-1`, expected an unsigned 32-bit integer"},
        {"listen", R"({"event":"ping","handler":1,"target":{"kind":"Window"}})",
         "invalid args `target` for command `listen`: a target of kind Window needs a string label"},
        {"emit_to", R"({"event":"ping"})", "command emit_to missing required key target"},
        {"unlisten", R"({"event":"ping","eventId":"1"})",
         "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected an unsigned 32-bit "
         "integer"},
    };
    for (const auto& [command, payload, expected] : cases) EXPECT_EQ(refusal(command, payload), expected) << payload;
    // The same arguments would be accepted from the top frame; only the frame flag makes the
    // difference.
    EXPECT_EQ(refusal("listen", R"({"event":"ping","handler":1})", false), kFrameListenerText);
    EXPECT_TRUE(main.view->scripts.empty()) << "nothing refused reaches the page";
}

TEST(BuiltinEvents, WhatEachWindowEventIsEmittedAs) {
    using platform::DragDropEvent;
    using platform::DragDropKind;
    using platform::WindowEvent;
    using platform::WindowEventKind;
    struct Case {
        WindowEvent event;
        std::string name, payload, target;
    };
    // The window and the web view are given different labels, so a target built from the wrong one
    // is caught. Drag events are addressed to the web view, the other window events to the window.
    const std::string window = R"({"kind":"Window","label":"main"})";
    const std::string webview = R"({"kind":"Webview","label":"view"})";
    // The data can change the name as well as the payload: a focus change becomes focus or blur
    // with a null payload, and a drag takes its name from its kind. Dragging over sends only the
    // position, without paths, and leaving sends null even though the event carries a position.
    const std::vector<Case> cases = {
        {WindowEvent(WindowEventKind::close_requested), "cvn://close-requested", "null", window},
        {WindowEvent(WindowEventKind::destroyed), "cvn://destroyed", "null", window},
        {WindowEvent(WindowEventKind::resized, platform::PhysicalSize{1600, 1200}), "cvn://resize",
         R"({"width":1600,"height":1200})", window},
        {WindowEvent(WindowEventKind::moved, platform::PhysicalPosition{-20, 35}), "cvn://move", R"({"x":-20,"y":35})",
         window},
        {WindowEvent(WindowEventKind::focus_changed, platform::FocusChange{true}), "cvn://focus", "null", window},
        {WindowEvent(WindowEventKind::focus_changed, platform::FocusChange{false}), "cvn://blur", "null", window},
        {WindowEvent(WindowEventKind::scale_factor_changed, platform::ScaleChange{2, {1600, 1200}}),
         "cvn://scale-change", R"({"scaleFactor":2,"size":{"width":1600,"height":1200}})", window},
        {WindowEvent(WindowEventKind::theme_changed, platform::Theme::dark), "cvn://theme-changed", R"("dark")",
         window},
        {WindowEvent(WindowEventKind::theme_changed, platform::Theme::light), "cvn://theme-changed", R"("light")",
         window},
        {WindowEvent(WindowEventKind::drag_drop, DragDropEvent{DragDropKind::enter, {"/tmp/a b", "/x"}, 10, 20}),
         "cvn://drag-enter", R"({"paths":["/tmp/a b","/x"],"position":{"x":10,"y":20}})", webview},
        {WindowEvent(WindowEventKind::drag_drop, DragDropEvent{DragDropKind::over, {}, 11, 21}), "cvn://drag-over",
         R"({"position":{"x":11,"y":21}})", webview},
        {WindowEvent(WindowEventKind::drag_drop, DragDropEvent{DragDropKind::drop, {"/tmp/a b"}, 12, 22}),
         "cvn://drag-drop", R"({"paths":["/tmp/a b"],"position":{"x":12,"y":22}})", webview},
        {WindowEvent(WindowEventKind::drag_drop, DragDropEvent{DragDropKind::leave, {}, 0, 0}), "cvn://drag-leave",
         "null", webview},
    };
    for (const Case& c : cases) {
        const auto made = builtin_event("main", "view", c.event);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->name, c.name);
        // Names made by the program must pass the same rule that the plugin applies to names sent
        // by pages.
        EXPECT_TRUE(valid_event_name(made->name)) << c.name;
        EXPECT_EQ(base::to_json(made->payload), c.payload) << c.name;
        EXPECT_EQ(base::to_json(target_json(made->target)), c.target) << c.name;
    }
    // A kind without its data makes nothing rather than a payload that lies.
    EXPECT_FALSE(builtin_event("main", "view", WindowEvent(WindowEventKind::resized)));
    // Data of the wrong type for the kind, here a size for a drag, is treated like missing data.
    EXPECT_FALSE(builtin_event("main", "view", WindowEvent(WindowEventKind::drag_drop, platform::PhysicalSize{1, 1})));
    EXPECT_EQ(base::to_json(window_created("main").payload), R"({"label":"main"})");
    EXPECT_EQ(window_created("main").name, "cvn://window-created");
    EXPECT_EQ(webview_created("main").name, "cvn://webview-created");
    // The default target is Any, so the news of a created web view is not limited to the one it
    // names.
    EXPECT_EQ(webview_created("main").target, EventTarget{});
}

}  // namespace
}  // namespace cvn::bridge
