#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "bridge/command_args.h"
#include "bridge/invoke_key.h"
#include "page_scripts.h"
#include "platform/window.h"
#include "support/recording_page.h"

namespace cvn::bridge {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";
constexpr std::string_view kService = "https://localhost:8443";

using FakeWebView = testing::RecordingWebView;

// Answers notify with its title, twice (only the first may count); knows open_url and open_path;
// open_path it answers only when the test says so, from another thread.
class FakeService {
public:
    // The same commands under both names the capability grants.
    Plugin plugin(std::string_view name) {
        const auto run = [this](Invocation invocation, Resolver resolver) {
            invoke(std::move(invocation), std::move(resolver));
        };
        return Plugin(name, {{"notify", run}, {"open_url", run}, {"open_path", run}});
    }
    void invoke(Invocation invocation, Resolver resolver) {
        seen.push_back(invocation.plugin + "|" + invocation.command + " from " + invocation.request.origin);
        pages.push_back(invocation.page);
        if (invocation.command == "open_path") {
            later.push_back(std::move(resolver));
            return;
        }
        const CommandArgs args(invocation.command, invocation.request.payload);
        auto title = args.required<std::string>("title");
        if (!title) return resolver.reject(title.error().message);
        resolver.resolve(base::JsonValue(*title));
        resolver.resolve(base::JsonValue("second answer"));
    }
    std::vector<std::string> seen;
    std::vector<PageHandle> pages;
    std::vector<Resolver> later;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest()
        : tables_(config::shipped_capability("localhost:8443")),
          bridge_(tables_, std::string(kKey),
                  BridgeHost{
                      .plugins = {&notification_, &opener_},
                      .diagnostic = [this](std::string_view line) { diagnostics_.emplace_back(line); },
                      .post_to_main =
                          [this](std::function<void()> task) {
                              const std::lock_guard lock(posted_mutex_);
                              posted_.push_back(std::move(task));
                          },
                      .paths = {"/", ":"},
                      .read_off_main = [this](std::function<void()> task) { off_main_.push_back(std::move(task)); }}),
          view_(std::make_shared<FakeWebView>()) {}

    // Runs what was handed to the main thread, as its loop would.
    void run_posted() {
        std::vector<std::function<void()>> tasks;
        {
            const std::lock_guard lock(posted_mutex_);
            tasks.swap(posted_);
        }
        for (auto& task : tasks) task();
    }

    // Runs the reads handed off the main thread, in order, and what they bring back to it.
    void finish_reads() {
        while (!off_main_.empty()) {
            auto tasks = std::exchange(off_main_, {});
            for (auto& task : tasks) task();
            run_posted();
        }
    }

    // The answer to a scheme request, after the main thread ran; nothing when none came.
    std::optional<platform::HttpResponse> scheme(std::string_view command, std::string_view origin,
                                                 std::string body = R"({"title":"Hi"})", std::string_view key = kKey,
                                                 std::string_view frame = "top") {
        platform::HttpRequest request{"POST",
                                      "ipc://localhost/" + base::percent_encode(command, base::EncodeSet::component),
                                      {{"Content-Type", "application/json"},
                                       {"Cvn-Invoke-Key", std::string(key)},
                                       {"Origin", std::string(origin)},
                                       {"Cvn-Callback", "1"},
                                       {"Cvn-Error", "2"}},
                                      std::move(body)};
        if (!frame.empty()) request.headers.emplace_back("Cvn-Frame", std::string(frame));
        auto answer = std::make_shared<std::optional<platform::HttpResponse>>();
        auto count = std::make_shared<int>(0);
        bridge_.on_request(std::move(request), view_, [answer, count](platform::HttpResponse r) {
            ++*count;
            *answer = std::move(r);
        });
        finish_reads();
        EXPECT_LE(*count, 1);
        return *answer;
    }

    static std::string status_and_body(const std::optional<platform::HttpResponse>& r) {
        if (!r) return "<no answer>";
        for (const auto& [name, value] : r->headers) {
            if (name == "Cvn-Status") return value + " " + r->body;
        }
        return std::to_string(r->status) + " " + r->body;
    }

    std::string message(std::string_view command, std::string_view origin, std::string_view key = kKey,
                        bool top_frame = true) {
        return post(R"({"cmd":")" + std::string(command) +
                        R"(","callback":11,"error":22,"payload":{"title":"Hi"},"options":{},"__cvnInvokeKey":")" +
                        std::string(key) + R"("})",
                    origin, top_frame);
    }

    // The one reply to a posted text; the URL beside the origin is always the service's own.
    std::string post(std::string text, std::string_view origin, bool top_frame = true) {
        auto replies = std::make_shared<std::vector<std::string>>();
        bridge_.on_message(std::move(text), {std::string(origin), std::string(kService) + "/mail", top_frame}, view_,
                           [replies](std::string reply) { replies->push_back(std::move(reply)); });
        finish_reads();
        EXPECT_LE(replies->size(), 1u);
        return replies->empty() ? "<nothing>" : replies->back();
    }

    config::CapabilityTables tables_;
    FakeService service_;
    Plugin notification_ = service_.plugin("notification");
    Plugin opener_ = service_.plugin("opener");
    std::vector<std::string> diagnostics_;
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> off_main_;
    Bridge bridge_;
    std::shared_ptr<FakeWebView> view_;
};

TEST_F(BridgeTest, DispatchOrderOverTheScheme) {
    const std::string local = "cvn://localhost";
    const std::string service = std::string(kService);
    struct Case {
        std::string command, origin, body, expected;
    };
    const std::vector<Case> cases = {
        {"plugin:notification|notify", service, R"({"title":"Hi"})", R"(ok "Hi")"},
        {"plugin:notification|notify", local, R"({"title":"Hi"})", R"(ok "Hi")"},
        {"plugin:notification|notify", "https://elsewhere.example", "{}",
         R"(error "Command plugin:notification|notify not allowed by ACL")"},
        {"plugin:notification|notify", "http://localhost:8443", "{}",
         R"(error "Command plugin:notification|notify not allowed by ACL")"},
        {"plugin:notification|show", service, "{}", R"(error "Command show not found")"},
        {"plugin:window|show", service, "{}", R"(error "Command plugin:window|show not allowed by ACL")"},
        {"plugin:event|listen", local, "{}", R"(error "Command plugin:event|listen not allowed by ACL")"},
        {"plugin:opener|open_path", service, "{}", R"(error "Command plugin:opener|open_path not allowed by ACL")"},
        {"do_something", service, "{}", R"(error "Command do_something not allowed by ACL")"},
        {"do_something", local, "{}", R"(error "Command do_something not found")"},
        {"plugin:__channel__|fetch", "https://elsewhere.example", "{}", R"(error "missing channel id header")"},
        {"plugin:notification|notify", service, "{}", R"(error "command notify missing required key title")"},
        {"plugin:notification|notify", service, "", "500 invalid JSON body: "},
    };
    for (const auto& c : cases) {
        const std::string got = status_and_body(scheme(c.command, c.origin, c.body));
        EXPECT_TRUE(got.starts_with(c.expected)) << c.command << " from " << c.origin << ": " << got;
    }
    EXPECT_TRUE(diagnostics_.empty());
    // Refused requests never reached the service.
    EXPECT_EQ(service_.seen.size(), 3u);
}

TEST_F(BridgeTest, RawBytesReachTheCommandAsBytes) {
    platform::HttpRequest request{"POST",
                                  "ipc://localhost/plugin%3Anotification%7Cnotify",
                                  {{"Content-Type", "application/octet-stream"},
                                   {"Cvn-Invoke-Key", std::string(kKey)},
                                   {"Origin", std::string(kService)},
                                   {"Cvn-Callback", "1"},
                                   {"Cvn-Error", "2"}},
                                  std::string("\x00\x01", 2)};
    std::optional<platform::HttpResponse> answer;
    bridge_.on_request(request, view_, [&](platform::HttpResponse r) { answer = std::move(r); });
    EXPECT_EQ(status_and_body(answer),
              R"(error "command notify expected a value for key title but the IPC call used a bytes payload")");
}

TEST_F(BridgeTest, WrongKeyIsNeverAnsweredAndNeverPrintsTheKey) {
    // The last is what the engine makes of a page's own lower-case header beside ours.
    for (const std::string& wrong : {std::string("AAAAAAAAAAAAAAAAAAAA"), std::string("0123456789abcdefghi"),
                                     std::string(), ", " + std::string(kKey)}) {
        EXPECT_EQ(status_and_body(scheme("plugin:notification|notify", kService, "{}", wrong)), "<no answer>");
    }
    EXPECT_EQ(message("plugin:notification|notify", kService, "AAAAAAAAAAAAAAAAAAAA"), "<nothing>");
    ASSERT_EQ(diagnostics_.size(), 5u);
    for (const auto& line : diagnostics_) {
        EXPECT_NE(line.find("plugin:notification|notify"), std::string::npos) << line;
        EXPECT_NE(line.find(kService), std::string::npos) << line;
        // No part of a received key: it may hold ours.
        EXPECT_EQ(line.find("0123456789"), std::string::npos) << line;
        EXPECT_EQ(line.find("AAAA"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(service_.seen.empty());
}

// The head alone decides whether the body is read, the gate included: a refused request is answered
// from its head, and a wrong key keeps the request unanswered from there. The body of one that may
// run goes with its checked head to the command.
TEST_F(BridgeTest, TheHeadDecidesBeforeTheBodyIsRead) {
    const auto head = [](std::string_view key, std::string method = "POST",
                         std::string origin = std::string(kService)) {
        return platform::HttpRequest{std::move(method),
                                     "ipc://localhost/plugin%3Anotification%7Cnotify",
                                     {{"Content-Type", "application/json"},
                                      {"Cvn-Invoke-Key", std::string(key)},
                                      {"Origin", std::move(origin)},
                                      {"Cvn-Callback", "1"},
                                      {"Cvn-Error", "2"}},
                                     {}};
    };
    platform::HttpRequest no_error_id = head(kKey);
    no_error_id.headers.pop_back();
    struct Case {
        const char* what;
        platform::HttpRequest head;
        bool alive;
        bool reads_body;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"passes", head(kKey), true, true, "<no answer>"},
        {"wrong key", head("AAAAAAAAAAAAAAAAAAAA"), true, false, "<no answer>"},
        {"refused by the gate", head(kKey, "POST", "https://elsewhere.example"), true, false,
         R"(error "Command plugin:notification|notify not allowed by ACL")"},
        {"view gone", head(kKey), false, false, "500 failed to acquire webview reference"},
        {"bad header", no_error_id, true, false, "500 missing Cvn-Error header"},
        {"preflight with a body", head(kKey, "OPTIONS"), true, false, "400 this request takes no body"},
    };
    for (const auto& c : cases) {
        diagnostics_.clear();
        auto answer = std::make_shared<std::optional<platform::HttpResponse>>();
        const platform::Responder respond = [answer](platform::HttpResponse r) { *answer = std::move(r); };
        const auto view = c.alive ? std::weak_ptr<platform::WebView>(view_) : std::weak_ptr<platform::WebView>();
        platform::BodyTaker take = bridge_.on_request_head(c.head, platform::PendingBody::unread, view, respond);
        EXPECT_EQ(static_cast<bool>(take), c.reads_body) << c.what;
        EXPECT_EQ(status_and_body(*answer), c.answer) << c.what;
        // Kept, so the engine leaves the request pending rather than failing it.
        const bool held = std::string_view(c.what) == "wrong key";
        EXPECT_EQ(answer.use_count(), held ? 3 : c.reads_body ? 4 : 2) << c.what;
        EXPECT_EQ(diagnostics_.size(), held ? 1u : 0u) << c.what;
        if (!take) continue;
        platform::HttpRequest whole = c.head;
        whole.body = R"({"title":"read"})";
        take(std::move(whole));
        EXPECT_EQ(status_and_body(*answer), R"(ok "read")") << c.what;
    }
    EXPECT_EQ(service_.seen, (std::vector<std::string>{"notification|notify from https://localhost:8443"}));
}

// A request with a wrong key stays pending, unanswered, for as long as its responder is held. The
// bridge holds the last kMaxUnanswered of them, so a page that keeps sending them grows nothing.
TEST_F(BridgeTest, HoldsTheLastUnansweredRequestsAndNoMore) {
    std::vector<std::shared_ptr<int>> answers;  // one per request, shared with its responder
    const auto send_with_wrong_key = [&] {
        auto answered = std::make_shared<int>(0);
        answers.push_back(answered);
        const platform::BodyTaker take = bridge_.on_request_head(
            platform::HttpRequest{"POST",
                                  "ipc://localhost/plugin%3Anotification%7Cnotify",
                                  {{"Content-Type", "application/json"},
                                   {"Cvn-Invoke-Key", "AAAAAAAAAAAAAAAAAAAA"},
                                   {"Origin", std::string(kService)},
                                   {"Cvn-Callback", "1"},
                                   {"Cvn-Error", "2"}},
                                  {}},
            platform::PendingBody::unread, view_, [answered](platform::HttpResponse) { ++*answered; });
        EXPECT_FALSE(take);
    };
    const auto held = [&] {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].use_count() > 1) out.push_back(i);
        }
        return out;
    };
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < kMaxUnanswered; ++i) {
        send_with_wrong_key();
        expected.push_back(i);
    }
    EXPECT_EQ(held(), expected);
    send_with_wrong_key();
    expected.erase(expected.begin());
    expected.push_back(kMaxUnanswered);
    EXPECT_EQ(held(), expected);
    run_posted();
    for (const auto& answered : answers) EXPECT_EQ(*answered, 0);
    EXPECT_TRUE(service_.seen.empty());
}

// The view may go while the body is read: the request then fails as one that came too late.
TEST_F(BridgeTest, AViewGoneWhileTheBodyWasRead) {
    platform::HttpRequest request{"POST",
                                  "ipc://localhost/plugin%3Anotification%7Cnotify",
                                  {{"Content-Type", "application/json"},
                                   {"Cvn-Invoke-Key", std::string(kKey)},
                                   {"Origin", std::string(kService)},
                                   {"Cvn-Callback", "1"},
                                   {"Cvn-Error", "2"}},
                                  {}};
    std::optional<platform::HttpResponse> answer;
    auto take = bridge_.on_request_head(request, platform::PendingBody::unread, view_,
                                        [&](platform::HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(take);
    view_.reset();
    request.body = R"({"title":"Hi"})";
    take(std::move(request));
    EXPECT_EQ(status_and_body(answer), "500 failed to acquire webview reference");
    EXPECT_TRUE(service_.seen.empty());
}

TEST_F(BridgeTest, WebViewGoneBeforeTheRequest) {
    view_.reset();
    std::optional<platform::HttpResponse> answer;
    bridge_.on_request(platform::HttpRequest{"POST", "ipc://localhost/x", {}, {}}, std::weak_ptr<platform::WebView>(),
                       [&](platform::HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "failed to acquire webview reference");
}

TEST_F(BridgeTest, PostMessageAnswersThroughTheReply) {
    EXPECT_EQ(message("plugin:notification|notify", "https://localhost:8443"), "j11\n\"Hi\"");
    EXPECT_EQ(message("plugin:notification|notify", "https://other.example"),
              "j22\n\"Command plugin:notification|notify not allowed by ACL\"");
    // The origin decides, not the URL: a sandboxed document of the service has an opaque origin.
    EXPECT_EQ(message("plugin:notification|notify", "null"),
              "j22\n\"Command plugin:notification|notify not allowed by ACL\"");
    EXPECT_EQ(message("do_something", "cvn://localhost"), "j22\n\"Command do_something not found\"");
    EXPECT_EQ(service_.seen, (std::vector<std::string>{"notification|notify from https://localhost:8443"}));
    EXPECT_EQ(post(R"({"cmd":"x","callback":1,"error":2})", kService),
              "cinvalid bridge message: missing field `__cvnInvokeKey`");
    // The last of two keys is the one read: the bridge's own world adds the key last.
    EXPECT_EQ(post(R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":{"title":"x"},)"
                   R"("__cvnInvokeKey":"forged-by-the-page!!","__cvnInvokeKey":")" +
                       std::string(kKey) + R"("})",
                   kService),
              "j1\n\"x\"");
    EXPECT_EQ(message("plugin:notification|notify", kService, "wrong-key-of-20chars"), "<nothing>");
}

// What a command sends later through its invocation's page reaches the document that called it,
// from any thread, and nothing else: not the next document of the web view, not a frame inside the
// page (the web view reaches its top document only), not a web view that is gone.
TEST_F(BridgeTest, LaterMessagesReachTheCallingDocumentAndNoOther) {
    const auto page_of = [this](auto call) {
        const std::size_t before = service_.pages.size();
        call();
        EXPECT_EQ(service_.pages.size(), before + 1);
        return service_.pages.back();
    };
    const auto delivered = [this](const PageHandle& page, std::string script) {
        view_->scripts.clear();
        std::thread([&] { page.send(script); }).join();
        EXPECT_TRUE(view_->scripts.empty()) << "sent before the main thread ran";
        run_posted();
        return view_->scripts == std::vector<std::string>{script};
    };
    const std::string service(kService);

    const PageHandle by_message = page_of([&] { message("plugin:notification|notify", kService); });
    const PageHandle by_scheme = page_of([&] { scheme("plugin:notification|notify", kService); });
    EXPECT_EQ(by_message.origin(), service);
    EXPECT_EQ(by_scheme.origin(), service);
    EXPECT_TRUE(delivered(by_message, "one()"));
    EXPECT_TRUE(delivered(by_scheme, "two()"));

    const PageHandle inner_message = page_of([&] { message("plugin:notification|notify", kService, kKey, false); });
    const PageHandle inner_scheme =
        page_of([&] { scheme("plugin:notification|notify", kService, R"({"title":"Hi"})", kKey, "inner"); });
    const PageHandle unmarked =
        page_of([&] { scheme("plugin:notification|notify", kService, R"({"title":"Hi"})", kKey, ""); });
    EXPECT_FALSE(delivered(inner_message, "frame()"));
    EXPECT_FALSE(delivered(inner_scheme, "frame()"));
    EXPECT_FALSE(delivered(unmarked, "frame()"));

    ++view_->document_number;  // the web view committed another document
    EXPECT_FALSE(delivered(by_message, "stale()"));
    EXPECT_FALSE(delivered(by_scheme, "stale()"));
    EXPECT_TRUE(delivered(page_of([&] { message("plugin:notification|notify", kService); }), "fresh()"));

    const PageHandle last = service_.pages.back();
    view_.reset();
    last.send("gone()");
    run_posted();  // nothing left to reach, nothing to crash on
}

// The answer of a command that finishes after the window moved on goes to the reply of the message
// that asked, which the engine ties to the document that posted it, and never into whatever
// document the view shows by then.
TEST_F(BridgeTest, ALateAnswerGoesOnlyToTheReplyOfItsMessage) {
    tables_.allowed.emplace_back("plugin:opener|open_path", tables_.allowed.front().second);
    Bridge bridge(tables_, std::string(kKey),
                  BridgeHost{.plugins = {&opener_}, .diagnostic = {}, .post_to_main = {}, .paths = {}});
    std::vector<std::string> replies;
    bridge.on_message(
        R"({"cmd":"plugin:opener|open_path","callback":5,"error":6,"__cvnInvokeKey":")" + std::string(kKey) + R"("})",
        {std::string(kService), std::string(kService) + "/mail"}, view_,
        [&replies](std::string reply) { replies.push_back(std::move(reply)); });
    ASSERT_EQ(service_.later.size(), 1u);
    EXPECT_TRUE(replies.empty());
    std::thread([&] { service_.later.front().resolve(base::JsonValue("late")); }).join();
    EXPECT_EQ(replies, (std::vector<std::string>{"j5\n\"late\""}));
    EXPECT_TRUE(view_->scripts.empty());
}

// Requests carry their document's origin alone; the grants of the test pages name a path, which the
// web view's URL gives for requests from its top document of that origin, and for nothing else.
TEST_F(BridgeTest, TestGrantsGoByTheTopDocumentsUrl) {
    tables_ = config::shipped_capability("localhost:8443", true);
    Bridge bridge(tables_, std::string(kKey),
                  BridgeHost{.plugins = {}, .diagnostic = {}, .post_to_main = {}, .paths = {}});
    const auto answer = [&](std::string_view page, std::string_view origin, bool top_frame) {
        view_->page_url = page;
        std::string reply = "<nothing>";
        bridge.on_message(R"({"cmd":"plugin:event|emit","callback":1,"error":2,"payload":{"event":"ping"},)"
                          R"("__cvnInvokeKey":")" +
                              std::string(kKey) + R"("})",
                          {std::string(origin), std::string(page), top_frame}, view_,
                          [&reply](std::string r) { reply = std::move(r); });
        return reply;
    };
    const std::string allowed = "j1\nnull";
    const std::string refused = "j2\n\"Command plugin:event|emit not allowed by ACL\"";
    const std::string service(kService);
    EXPECT_EQ(answer(service + "/__test/events.html", kService, true), allowed);
    EXPECT_EQ(answer(service + "/__test/a?b#c", kService, true), allowed);
    EXPECT_EQ(answer(service + "/mail", kService, true), refused);
    EXPECT_EQ(answer(service + "/__test/events.html", kService, false), refused) << "a frame has only its origin";
    EXPECT_EQ(answer(service + "/__test/x.sandboxed.html", "null", true), refused) << "an opaque origin stays opaque";
    EXPECT_EQ(answer("https://elsewhere.example/__test/x", kService, true), refused) << "not the request's origin";
    EXPECT_EQ(answer("", kService, true), refused);
    // The product's grants are the same whichever way the page is known.
    view_->page_url = service + "/mail";
    EXPECT_EQ(message("plugin:notification|notify", kService), "j11\n\"Hi\"");
}

// A posted message is decided from its command and callbacks, which the page's half writes first,
// and the key the bridge's world adds last: a refused one has nothing else read, not even whether
// the rest is JSON; one that may run is read whole and checked.
TEST_F(BridgeTest, APostedMessageIsDecidedBeforeItsPayloadIsRead) {
    const std::string key = R"(,"__cvnInvokeKey":")" + std::string(kKey) + R"("})";
    const std::string broken = R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":[1,2)" + key;
    const std::string refused = "j2\n\"Command plugin:notification|notify not allowed by ACL\"";
    struct Case {
        const char* what;
        std::string text;
        std::string origin;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"refused, broken payload", broken, "null", refused},
        {"refused, payload of too many values",
         R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":[)" +
             std::string(2 * kMaxPayloadValues, '0') + "]" + key,
         "https://elsewhere.example", refused},
        {"granted, broken payload", broken, std::string(kService), "cinvalid bridge message: invalid JSON at offset"},
        {"granted, payload first",
         R"({"payload":{"title":"first"},"cmd":"plugin:notification|notify","callback":1,"error":2)" + key,
         std::string(kService), "j1\n\"first\""},
        {"refused, payload first",
         R"({"payload":[1,2],"cmd":"plugin:notification|notify","callback":1,"error":2)" + key, "null", refused},
        // Members before the command are still checked, as the payload of one that runs is.
        {"refused, broken before the command",
         R"({"payload":[1,,"cmd":"plugin:notification|notify","callback":1,"error":2)" + key, "null",
         "cinvalid bridge message: invalid JSON at offset"},
        {"a field twice", R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"error":3)" + key,
         std::string(kService), "cinvalid bridge message: field `error` given twice"},
    };
    for (const auto& c : cases) {
        const std::string got = post(c.text, c.origin);
        EXPECT_TRUE(got.starts_with(c.reply)) << c.what << ": " << got.substr(0, 200);
    }
    EXPECT_EQ(service_.seen, (std::vector<std::string>{"notification|notify from https://localhost:8443"}));
}

// The bounds of a posted message, at each and one past: its length, and the values its payload makes.
TEST_F(BridgeTest, PostedMessagesAndPayloadsAreBounded) {
    const std::string start = R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":)";
    const std::string key = R"(,"__cvnInvokeKey":")" + std::string(kKey) + R"("})";
    const auto padded = [&](std::size_t size) {
        std::string text = start + "\"" + std::string(size - start.size() - key.size() - 2, 'x') + "\"" + key;
        EXPECT_EQ(text.size(), size);
        return text;
    };
    const std::string refused = "j2\n\"Command plugin:notification|notify not allowed by ACL\"";
    EXPECT_EQ(post(padded(kMaxMessage), "https://elsewhere.example"), refused);
    EXPECT_EQ(post(padded(kMaxMessage + 1), "https://elsewhere.example"),
              "cbridge message too large: the limit is 64 MiB");

    // An array of n - 1 numbers is n values.
    const auto values = [&](std::size_t n) {
        std::string items(2 * (n - 1) - 1, ',');
        for (std::size_t i = 0; i < items.size(); i += 2) items[i] = '0';
        return start + "[" + items + "]" + key;
    };
    // The command reads a keyed value, so a payload that was built is refused for its shape.
    EXPECT_TRUE(post(values(kMaxPayloadValues), std::string(kService)).starts_with("j2\n\"invalid args"));
    EXPECT_EQ(
        post(values(kMaxPayloadValues + 1), std::string(kService)).substr(0, 200).find("more than 1048576 values") !=
            std::string::npos,
        true);

    // Over the scheme, the same bound on what a body builds.
    const auto body = [](std::size_t n) {
        std::string items(2 * (n - 1) - 1, ',');
        for (std::size_t i = 0; i < items.size(); i += 2) items[i] = '0';
        return "[" + items + "]";
    };
    EXPECT_TRUE(status_and_body(scheme("plugin:notification|notify", kService, body(kMaxPayloadValues)))
                    .starts_with("error \"invalid args"));
    EXPECT_TRUE(status_and_body(scheme("plugin:notification|notify", kService, body(kMaxPayloadValues + 1)))
                    .starts_with("500 invalid JSON body: invalid JSON at offset 2097151: more than 1048576 values"));
}

// A payload over kMainThreadPayload is read on another thread; what one source sent still runs in the
// order it was sent, whichever transport carried it, and a source waits for none but its own.
TEST_F(BridgeTest, BigPayloadsAreReadAwayFromTheMainThreadInOrder) {
    const std::string head = R"({"cmd":"plugin:notification|notify","callback":11,"error":22,"payload":{"title":")";
    const std::string key = R"(,"__cvnInvokeKey":")" + std::string(kKey) + R"("})";
    // White space after the payload makes a text of any size that builds next to nothing.
    const auto message_of = [&](std::string_view title, std::size_t size = 0) {
        std::string text = head + std::string(title) + "\"}";
        text += std::string(size > text.size() + key.size() ? size - text.size() - key.size() : 0, ' ') + key;
        return text;
    };
    const auto body_of = [](std::string_view title, std::size_t size = 0) {
        std::string body = R"({"title":")" + std::string(title) + "\"}";
        body.resize(std::max(size, body.size()), ' ');
        return body;
    };
    std::vector<std::string> answered;
    const auto post_as = [&](std::string text, std::string_view origin = kService, bool top_frame = true) {
        bridge_.on_message(std::move(text), {std::string(origin), std::string(kService) + "/mail", top_frame}, view_,
                           [&answered](std::string reply) { answered.push_back(reply); });
    };
    const auto fetch = [&](std::string body) {
        platform::HttpRequest request{"POST",
                                      "ipc://localhost/plugin%3Anotification%7Cnotify",
                                      {{"Content-Type", "application/json"},
                                       {"Cvn-Invoke-Key", std::string(kKey)},
                                       {"Origin", std::string(kService)},
                                       {"Cvn-Callback", "1"},
                                       {"Cvn-Error", "2"},
                                       {"Cvn-Frame", "top"}},
                                      std::move(body)};
        bridge_.on_request(std::move(request), view_, [&answered](platform::HttpResponse response) {
            answered.push_back(status_and_body(response));
        });
    };

    // The threshold, on the text of a message and on a body.
    struct Case {
        std::function<void()> send;
        bool waits;
    };
    const Case threshold[] = {
        {[&] { post_as(message_of("at", kMainThreadPayload)); }, false},
        {[&] { post_as(message_of("past", kMainThreadPayload + 1)); }, true},
        {[&] { fetch(body_of("at", kMainThreadPayload)); }, false},
        {[&] { fetch(body_of("past", kMainThreadPayload + 1)); }, true},
    };
    for (const Case& c : threshold) {
        answered.clear();
        c.send();
        EXPECT_EQ(off_main_.size(), c.waits ? 1u : 0u);
        EXPECT_EQ(answered.size(), c.waits ? 0u : 1u);
        finish_reads();
        EXPECT_EQ(answered.size(), 1u);
    }
    EXPECT_EQ(answered.back(), R"(ok "past")");

    // A big message, then small ones by both transports; another source meanwhile.
    answered.clear();
    post_as(message_of("big", 4 * kMainThreadPayload));
    post_as(message_of("small"));
    fetch(body_of("fetched"));
    fetch(body_of("big body", 2 * kMainThreadPayload));
    post_as(message_of("last"));
    post_as(message_of("from a frame"), kService, false);
    EXPECT_EQ(answered, std::vector<std::string>{"j11\n\"from a frame\""});
    ASSERT_EQ(off_main_.size(), 2u);
    off_main_[1]();  // the later read ending first changes nothing
    off_main_.pop_back();
    run_posted();
    EXPECT_EQ(answered.size(), 1u);
    finish_reads();
    EXPECT_EQ(answered, (std::vector<std::string>{"j11\n\"from a frame\"", "j11\n\"big\"", "j11\n\"small\"",
                                                  R"(ok "fetched")", R"(ok "big body")", "j11\n\"last\""}));

    // What waits is bounded, all sources together: four of the largest messages fill it exactly,
    // and then nothing more may wait. What need not wait (small, from another source) still runs.
    answered.clear();
    for (int i = 0; i < 4; ++i) post_as(message_of("full", kMaxMessage));
    EXPECT_EQ(kMaxWaitingPayloads, 4 * kMaxMessage);
    post_as(message_of("one more"));
    fetch(body_of("one more"));
    post_as(message_of("elsewhere"), "cvn://localhost");
    EXPECT_EQ(answered, (std::vector<std::string>{
                            "j22\n\"too many bridge payloads waiting to be read: the limit is 256 MiB at once\"",
                            "error \"too many bridge payloads waiting to be read: the limit is 256 MiB at once\"",
                            "j11\n\"elsewhere\""}));
    finish_reads();
    EXPECT_EQ(answered.size(), 7u);
    EXPECT_EQ(answered.back(), "j11\n\"full\"");
    post_as(message_of("room again"));
    EXPECT_EQ(answered.back(), "j11\n\"room again\"");
}

// A frame can send requests with a wrong key without end; each would be a line on standard error.
// The first few are written, then a count at every power of ten, and each quotes a short prefix of
// the page's text.
TEST_F(BridgeTest, LinesAboutWrongKeysAreBounded) {
    const std::string at_bound = "plugin:" + std::string(kQuotedPrefix - 7, 'a');
    const std::string past_bound = at_bound + "b";
    scheme(at_bound, kService, "{}", "AAAAAAAAAAAAAAAAAAAA");
    scheme(past_bound, kService, "{}", "AAAAAAAAAAAAAAAAAAAA");
    ASSERT_EQ(diagnostics_.size(), 2u);
    EXPECT_EQ(diagnostics_[0], "corvinelle-mail: dropped bridge request \"" + at_bound +
                                   "\" from \"https://localhost:8443\": its invoke key is not this process's key");
    EXPECT_EQ(diagnostics_[1], "corvinelle-mail: dropped bridge request \"" + at_bound +
                                   "\"... from \"https://localhost:8443\": its invoke key is not this process's key");
    for (int i = 0; i < 1003; ++i) message("plugin:notification|notify", kService, "AAAAAAAAAAAAAAAAAAAA");
    ASSERT_EQ(diagnostics_.size(), kWrongKeyLinesShown + 3);
    EXPECT_EQ(diagnostics_[kWrongKeyLinesShown],
              "corvinelle-mail: dropped 10 more bridge requests whose invoke key "
              "is not this process's key (the first 5 are named above)");
    EXPECT_EQ(diagnostics_[kWrongKeyLinesShown + 2].substr(0, 28), "corvinelle-mail: dropped 100");
    message("plugin:notification|notify", kService, "AAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(diagnostics_.size(), kWrongKeyLinesShown + 3);
    EXPECT_NE(diagnostics_.back().find("dropped 1000 more"), std::string::npos);
}

TEST_F(BridgeTest, AMessageFromAViewThatIsGoneGetsNoReply) {
    view_.reset();
    EXPECT_EQ(message("plugin:notification|notify", kService), "<nothing>");
}

TEST(WorldScript, AloneCarriesTheKeyAsAJsonLiteral) {
    const std::string script = world_script("ab\"c", platform::SchemeUrlForm::custom_scheme);
    EXPECT_NE(script.find(R"(const key = "ab\"c";)"), std::string::npos);
    EXPECT_EQ(script.find("__CVN_INVOKE_KEY__"), std::string::npos);
    EXPECT_EQ(std::string_view(scripts::kBridgeWorld).find("__CVN_INVOKE_KEY__"),
              std::string_view(scripts::kBridgeWorld).rfind("__CVN_INVOKE_KEY__"));
    // The bound on posted messages, which that world keeps.
    EXPECT_NE(script.find("const messageLimit = " + std::to_string(kMaxMessage) + ";"), std::string::npos);
    EXPECT_EQ(script.find("__CVN_MESSAGE_LIMIT__"), std::string::npos);
    // The page's half has no key to give away.
    EXPECT_EQ(std::string_view(scripts::kBridgeInvoke).find("__CVN_INVOKE_KEY__"), std::string_view::npos);
}

// Both halves reach custom schemes as the engine writes their URLs: under the scheme's own name,
// or as a host under localhost. A URL the engine does not serve would leave every call unanswered.
TEST(PageScripts, WriteCustomSchemeUrlsInTheEnginesForm) {
    for (const auto& [form, bridge_url, start, end] :
         {std::tuple{platform::SchemeUrlForm::custom_scheme, "ipc://localhost/", "", "://localhost/"},
          std::tuple{platform::SchemeUrlForm::localhost_subdomain, "http://ipc.localhost/", "http://",
                     ".localhost/"}}) {
        const std::string world = world_script("k", form);
        EXPECT_NE(world.find(std::string("const bridgeUrl = \"") + bridge_url + "\";"), std::string::npos)
            << bridge_url;
        EXPECT_EQ(world.find("__CVN_BRIDGE_URL__"), std::string::npos);
        const std::string core = core_script(form);
        EXPECT_NE(core.find(std::string("const schemeUrlStart = \"") + start + "\";"), std::string::npos) << bridge_url;
        EXPECT_NE(core.find(std::string("const schemeUrlEnd = \"") + end + "\";"), std::string::npos) << bridge_url;
        EXPECT_EQ(core.find("__CVN_SCHEME_URL_"), std::string::npos);
        // What the bridge hands the web view is filled from its host's form.
        const Bridge bridge(config::shipped_capability("localhost:8443"), std::string(kKey),
                            {.plugins = {}, .diagnostic = {}, .post_to_main = {}, .paths = {}, .scheme_urls = form});
        EXPECT_EQ(bridge.scripts().world, world_script(kKey, form));
        EXPECT_EQ(bridge.scripts().core, core);
    }
    // No script writes the scheme's URL itself any more.
    for (const std::string_view script : {scripts::kBridgeWorld, scripts::kBridgeCore, scripts::kBridgeInvoke}) {
        EXPECT_EQ(script.find("://localhost"), std::string_view::npos);
    }
}

// The path plugin publishes the system's own syntax, whatever it is: the Linux backend's "/" and ":",
// another system's "\" and ";", written as string literals.
TEST(BuiltinPluginScripts, PathEventAndWindowInThatOrder) {
    for (const auto& [paths, expected] : {std::pair{platform::PathSyntax{"/", ":"}, R"(sep: "/", delimiter: ":")"},
                                          std::pair{platform::PathSyntax{"\\", ";"}, R"(sep: "\\", delimiter: ";")"},
                                          std::pair{platform::PathSyntax{"\"", "__CVN_PATH_DELIMITER__"},
                                                    R"(sep: "\"", delimiter: "__CVN_PATH_DELIMITER__")"}}) {
        const Bridge bridge(config::shipped_capability("localhost:8443"), std::string(kKey),
                            BridgeHost{.plugins = {}, .diagnostic = {}, .post_to_main = {}, .paths = paths});
        const platform::BridgeScripts parts = bridge.scripts();
        ASSERT_EQ(parts.builtin_plugins.size(), 3u);
        EXPECT_NE(parts.builtin_plugins[0].find(expected), std::string::npos) << parts.builtin_plugins[0];
        EXPECT_NE(parts.builtin_plugins[0].find("'path'"), std::string::npos);
        EXPECT_EQ(parts.builtin_plugins[1], scripts::kBridgeEventPlugin);
        EXPECT_EQ(parts.builtin_plugins[2], scripts::kBridgeWindowPlugin);
        EXPECT_EQ(parts.event_dispatch, scripts::kBridgeEventDispatch);
    }
}

}  // namespace
}  // namespace cvn::bridge
