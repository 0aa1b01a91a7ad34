#include "bridge/channel_plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "bridge/bridge.h"
#include "bridge/channel.h"
#include "bridge/command_args.h"
#include "bridge/command_id.h"
#include "support/recording_page.h"

namespace cvn::bridge {
namespace {

using testing::PostedTasks;
using testing::RecordingWebView;

constexpr std::string_view kKey = "0123456789abcdefghij";
constexpr std::string_view kService = "https://localhost:8443";
constexpr std::string_view kStream = "plugin:test|stream";

// Sends one message of `size` bytes, JSON or raw, on the channel `on`.
void stream(Invocation invocation, Resolver resolver) {
    const CommandArgs args(invocation.command, invocation.request.payload);
    auto on = args.required<ChannelArg>("on");
    auto size = args.required<std::uint32_t>("size");
    auto raw = args.optional<bool>("raw");
    if (!on || !size || !raw) return resolver.reject("bad arguments");
    Channel channel(invocation, *on);
    if (raw->value_or(false)) {
        channel.send_bytes(Bytes(std::string(*size, 'b')));
    } else {
        channel.send(base::JsonValue(std::string(*size - 2, 'j')));
    }
    resolver.resolve(base::JsonValue(nullptr));
}

// The bridge as the program has it, with a streaming command granted to the service's pages, and
// page requests as the web view hands them over.
class ChannelFetchTest : public ::testing::Test {
protected:
    ChannelFetchTest()
        : tables_([] {
              auto tables = config::shipped_capability("localhost:8443");
              tables.allowed.emplace_back(std::string(kStream), tables.allowed.front().second);
              return tables;
          }()),
          bridge_(tables_, std::string(kKey),
                  BridgeHost{.plugins = {&plugin_},
                             .diagnostic = {},
                             .post_to_main = tasks_.route(),
                             .paths = {},
                             .fill_random = [next = std::make_shared<std::uint64_t>(100)](std::span<std::uint8_t> out) {
                                 const std::uint64_t value = ++*next;
                                 std::memcpy(out.data(), &value, sizeof value);
                                 return Result<void>();
                             }}) {}

    // "ok <body>" or "error <body>" for a scheme request; `channel_id` becomes the channel-id header.
    std::string scheme(std::string_view command, std::string body, std::optional<std::string> channel_id = std::nullopt,
                       std::string_view origin = kService, std::string_view frame = "top",
                       const std::shared_ptr<RecordingWebView>& view = nullptr) {
        platform::HttpRequest request{"POST",
                                      "ipc://localhost/" + base::percent_encode(command, base::EncodeSet::component),
                                      {{"Content-Type", "application/json"},
                                       {"Cvn-Invoke-Key", std::string(kKey)},
                                       {"Origin", std::string(origin)},
                                       {"Cvn-Callback", "1"},
                                       {"Cvn-Error", "2"},
                                       {"Cvn-Frame", std::string(frame)}},
                                      std::move(body)};
        if (channel_id) request.headers.emplace_back("cvn-channel-id", *channel_id);
        std::string answer = "<no answer>";
        bridge_.on_request(std::move(request), view ? view : view_, [&answer](platform::HttpResponse r) {
            std::string status = "<no status>";
            for (const auto& [name, value] : r.headers) {
                if (name == "Cvn-Status") status = value;
            }
            answer = status + " " + r.body;
        });
        return answer;
    }

    std::string fetch(std::optional<std::string> id, std::string_view origin = kService, std::string_view frame = "top",
                      const std::shared_ptr<RecordingWebView>& view = nullptr) {
        return scheme(kChannelFetchCommand, "null", std::move(id), origin, frame, view);
    }

    std::string post(std::string text) {
        std::string reply = "<nothing>";
        bridge_.on_message(std::move(text), {std::string(kService), std::string(kService) + "/mail", true}, view_,
                           [&reply](std::string r) { reply = std::move(r); });
        return reply;
    }

    // The data identifier of each fetch the page was told to make.
    std::vector<std::string> fetches() {
        tasks_.run();
        std::vector<std::string> ids;
        const std::regex pattern("'Cvn-Channel-Id': '([0-9]+)'");
        for (const std::string& evaluated : std::exchange(view_->scripts, {})) {
            // What gathered goes as one evaluation, a statement a message.
            std::istringstream statements(evaluated);
            for (std::string script; std::getline(statements, script);) {
                std::smatch match;
                ids.push_back(std::regex_search(script, match, pattern) ? match[1].str() : "inline");
            }
        }
        return ids;
    }

    config::CapabilityTables tables_;
    Plugin plugin_{"test", {{"stream", stream}}};
    PostedTasks tasks_;
    Bridge bridge_;
    std::shared_ptr<RecordingWebView> view_ = std::make_shared<RecordingWebView>();
};

TEST_F(ChannelFetchTest, TheFetchAnswersWithTheDataOnceAsItWasSent) {
    EXPECT_EQ(scheme(kStream, R"({"on":"__CHANNEL__:3","size":10000})"), "ok null");
    EXPECT_EQ(scheme(kStream, R"({"on":"__CHANNEL__:3","size":2000,"raw":true})"), "ok null");
    EXPECT_EQ(fetches(), (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(fetch("101"), "ok \"" + std::string(9998, 'j') + "\"");
    EXPECT_EQ(fetch("101"), "error \"data not found\"");
    EXPECT_EQ(fetch("102"), "ok " + std::string(2000, 'b'));
    EXPECT_EQ(fetch(std::nullopt), "error \"missing channel id header\"");
    // The gate lets the fetch through for any origin; the store still refuses it.
    EXPECT_EQ(fetch(std::nullopt, "https://elsewhere.example"), "error \"missing channel id header\"");
}

// Whoever is not the document the data was sent to gets the same answer as for data that never
// was, and does not spend the data: its own document fetches it afterwards.
TEST_F(ChannelFetchTest, OnlyTheDocumentItWasSentToGetsIt) {
    scheme(kStream, R"({"on":"__CHANNEL__:3","size":10000})");
    ASSERT_EQ(fetches(), std::vector<std::string>{"101"});
    const auto other_view = std::make_shared<RecordingWebView>();
    struct Case {
        const char* who;
        std::string id;
        std::string_view origin, frame;
        std::shared_ptr<RecordingWebView> view;
    };
    const std::vector<Case> cases = {
        {"a frame of the same origin", "101", kService, "inner", nullptr},
        {"a request that does not say", "101", kService, "", nullptr},
        {"a page of another origin", "101", "https://elsewhere.example", "top", nullptr},
        {"the service over plain http", "101", "http://localhost:8443", "top", nullptr},
        {"the local page", "101", "cvn://localhost", "top", nullptr},
        {"another web view", "101", kService, "top", other_view},
        {"a guessed neighbour", "100", kService, "top", nullptr},
        {"leading zero", "0101", kService, "top", nullptr},
        {"signed", "+101", kService, "top", nullptr},
        {"a list of two", "101, 101", kService, "top", nullptr},
        {"past 64 bits", "18446744073709551717", kService, "top", nullptr},
        {"empty", "", kService, "top", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fetch(c.id, c.origin, c.frame, c.view), "error \"data not found\"") << c.who;
    }
    EXPECT_EQ(fetch("101"), "ok \"" + std::string(9998, 'j') + "\"");
}

TEST_F(ChannelFetchTest, TheNextDocumentNeverGetsTheData) {
    scheme(kStream, R"({"on":"__CHANNEL__:3","size":10000})");
    ASSERT_EQ(fetches(), std::vector<std::string>{"101"});
    ++view_->document_number;
    EXPECT_EQ(fetch("101"), "error \"data not found\"");
    // It went when the new document was seen: not even a late request of the old one gets it.
    --view_->document_number;
    EXPECT_EQ(fetch("101"), "error \"data not found\"");
}

// The files of a drop wait for the bridge world of the top document dropped on, as channel data
// does: fetched once, by that document alone, and never by the next.
TEST_F(ChannelFetchTest, DroppedFilesWaitForTheDocumentDroppedOnAlone) {
    view_->page_url = std::string(kService) + "/mail";
    const auto offer = [&](std::string bytes) {
        return bridge_.offer_dropped_files({{"a \"note\".txt", "text/plain", 1700000000250, std::move(bytes)}}, 10, 20,
                                           view_);
    };
    EXPECT_EQ(offer("hello"), R"(window.__CVN_BRIDGE_WORLD__.dropFiles(10, 20, [{"id":"101","name":"a \"note\".txt",)"
                              R"("type":"text/plain","lastModified":1700000000250,"size":5}]))");
    EXPECT_EQ(fetch("101", "https://elsewhere.example"), "error \"data not found\"");
    EXPECT_EQ(fetch("101", kService, "inner"), "error \"data not found\"");
    EXPECT_EQ(fetch("101", kService, "top", std::make_shared<RecordingWebView>()), "error \"data not found\"");
    EXPECT_EQ(fetch("101"), "ok hello");
    EXPECT_EQ(fetch("101"), "error \"data not found\"");

    // What a drop left unfetched goes with the next drop, and with the document.
    ASSERT_TRUE(offer("first").has_value());
    ASSERT_TRUE(offer("second").has_value());
    EXPECT_EQ(fetch("102"), "error \"data not found\"");
    ++view_->document_number;
    EXPECT_EQ(fetch("103"), "error \"data not found\"");

    // A document of an opaque origin, and no files at all, get nothing.
    for (const char* url : {"about:blank", "data:text/html,x", ""}) {
        view_->page_url = url;
        EXPECT_EQ(offer("x"), std::nullopt) << url;
    }
    view_->page_url = std::string(kService) + "/mail";
    EXPECT_EQ(bridge_.offer_dropped_files({}, 0, 0, view_), std::nullopt);
    EXPECT_EQ(bridge_.offer_dropped_files({{"a", "", 0, "x"}}, 0, 0, std::weak_ptr<platform::WebView>()), std::nullopt);
}

// Where the engine has no world of the bridge's own, the page's world fetches them.
TEST_F(ChannelFetchTest, DroppedFilesGoToTheKeyedHalfOfTheEnginesWorld) {
    view_->page_url = std::string(kService) + "/mail";
    Bridge shared(tables_, std::string(kKey),
                  BridgeHost{.plugins = {},
                             .diagnostic = {},
                             .post_to_main = tasks_.route(),
                             .paths = {},
                             .fill_random =
                                 [](std::span<std::uint8_t> out) {
                                     const std::uint64_t value = 101;
                                     std::memcpy(out.data(), &value, sizeof value);
                                     return Result<void>();
                                 },
                             .scheme_urls = platform::SchemeUrlForm::localhost_subdomain,
                             .read_off_main = {},
                             .own_world = false});
    const std::string listed = R"([{"id":"101","name":"b.pdf","type":"application/pdf",)"
                               R"("lastModified":0,"size":1}]))";
    EXPECT_EQ(shared.offer_dropped_files({{"b.pdf", "application/pdf", 0, "x"}}, 3, 4, view_),
              "window.__CVN_BRIDGE__.dropFiles(3, 4, " + listed);
}

// A document that came by postMessage may not reach the scheme: its large messages are written
// into their scripts, and nothing waits in the store.
TEST_F(ChannelFetchTest, ADocumentOnPostMessageGetsLargeMessagesInline) {
    const std::string message = R"({"cmd":"plugin:test|stream","callback":1,"error":2,"payload":{"on":"__CHANNEL__:3",)"
                                R"("size":100000},"options":{"customProtocolIpcBlocked":true},"__cvnInvokeKey":")" +
                                std::string(kKey) + R"("})";
    EXPECT_EQ(post(message), "j1\nnull");
    tasks_.run();
    ASSERT_EQ(view_->scripts.size(), 1u);
    EXPECT_EQ(view_->scripts[0], channel_message_script(3, 0, "JSON.parse('\"" + std::string(99998, 'j') + "\"')"));
}

}  // namespace
}  // namespace cvn::bridge
