/*
 * Checks how a channel argument is parsed, how messages become scripts, and how a Channel's sends
 * reach a web view. A send takes the channel's next index and puts a script in the outbox behind
 * its PageHandle, and the recording view sees that script once the posted tasks run. Data past the
 * inline limits waits in the ChannelStore while the script carries the identifier to fetch it by.
 * Tests therefore have to drain the tasks before they look at scripts, or at whether a channel has
 * learnt that its document is gone.
 */
#include "bridge/channel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include "bridge/command_args.h"
#include "support/recording_page.h"

namespace cvn::bridge {
namespace {

using testing::PostedTasks;
using testing::RecordingWebView;

constexpr std::string_view kService = "https://localhost:8443";

// Identifiers 1, 2, 3, ... in draw order.
RandomSource counting_random() {
    // The count lives behind a shared pointer so that copies of the returned source go on with one
    // sequence instead of each starting over.
    auto next = std::make_shared<std::uint64_t>(0);
    return [next](std::span<std::uint8_t> out) -> Result<void> {
        // Incremented before use, so the first identifier is 1 and 0 is not drawn in these tests;
        // data_id_in can then return 0 for "no fetch in this script".
        const std::uint64_t value = ++*next;
        std::memcpy(out.data(), &value, std::min(out.size(), sizeof value));
        return {};
    };
}

// A JSON string value whose text is exactly `size` bytes.
base::JsonValue json_of_size(std::size_t size) { return base::JsonValue(std::string(size - 2, 'x')); }

// The content repeats every 251 bytes, not every 256, so data shifted by a power of two would
// compare unequal. It starts 0, 1, 2, which the tests below look for in the inline Uint8Array
// text.
Bytes bytes_of_size(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 251);
    return Bytes(std::move(data));
}

TEST(ChannelArgument, OnlyTheFormThePageWrites) {
    // Identifiers are 32-bit: 4294967295 is the last one accepted and 4294967296 is refused, not
    // wrapped to 0. Signs, spaces, leading zeros, fractions and hex are refused too, so each
    // identifier has exactly one spelling.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"__CHANNEL__:0", 0},
        {"__CHANNEL__:42", 42},
        {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:4294967296", std::nullopt},
        {"__CHANNEL__:99999999999", std::nullopt},
        {"__CHANNEL__:", std::nullopt},
        {"__CHANNEL__:007", std::nullopt},
        {"__CHANNEL__:-1", std::nullopt},
        {"__CHANNEL__:+1", std::nullopt},
        {"__CHANNEL__: 1", std::nullopt},
        {"__CHANNEL__:1 ", std::nullopt},
        {"__CHANNEL__:1.0", std::nullopt},
        {"__CHANNEL__:0x1f", std::nullopt},
        {"__channel__:1", std::nullopt},
        {" __CHANNEL__:1", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        const auto parsed = parse_channel(text);
        // A mismatch ends the test here, because the branches below read the value or the error
        // and need the one they read to be there.
        ASSERT_EQ(parsed.has_value(), id.has_value()) << text;
        if (id) {
            EXPECT_EQ(parsed->id, *id) << text;
        } else {
            EXPECT_EQ(parsed.error().message, kInvalidChannelText) << text;
        }
    }
}

TEST(ChannelArgument, ReadByKeyWithTheCommandArgumentTexts) {
    // Folds both outcomes into one string, so that an identifier and an error text can be compared
    // the same way.
    const auto read = [](std::string_view payload) {
        const InvokeBody body = *base::parse_json(payload);
        auto channel = CommandArgs("stream", body).required<ChannelArg>("on");
        return channel ? "channel " + std::to_string(channel->id) : channel.error().message;
    };
    EXPECT_EQ(read(R"({"on":"__CHANNEL__:9"})"), "channel 9");
    const std::string invalid = "invalid args `on` for command `stream`: " + std::string(kInvalidChannelText);
    // A value of the wrong JSON type gets the same text as a malformed string; a key that is
    // absent gets a different one.
    EXPECT_EQ(read(R"({"on":9})"), invalid);
    EXPECT_EQ(read(R"({"on":{"id":9}})"), invalid);
    EXPECT_EQ(read(R"({"on":"__CHANNEL__:x"})"), invalid);
    EXPECT_EQ(read(R"({})"), "command stream missing required key on");
}

TEST(ChannelScripts, TheFormsThePageRuns) {
    // The JSON text goes into the script as it stands, so whoever calls this must already have
    // made it a valid expression.
    EXPECT_EQ(channel_message_script(7, 0, R"({"a":1})"),
              R"(window.__CVN_BRIDGE__.runCallback(7, { message: {"a":1}, index: 0 }))");
    // The end takes an index of its own, one past the last message: 12 here means that messages 0
    // to 11 came before it.
    EXPECT_EQ(channel_end_script(4294967295u, 12),
              "window.__CVN_BRIDGE__.runCallback(4294967295, { end: true, index: 12 })");
    // The identifier travels as text: past 2^53 a number would lose digits in the page.
    EXPECT_EQ(channel_fetch_script(7, 3, 18446744073709551615u),
              "window.__CVN_BRIDGE__.invoke('plugin:__channel__|fetch', null, { headers: { 'Cvn-Channel-Id': "
              "'18446744073709551615' } }).then(message => window.__CVN_BRIDGE__.runCallback(7, { message: message, "
              "index: 3 }), failure => { console.error(failure); window.__CVN_BRIDGE__.runCallback(7, { skip: true, "
              "index: 3 }); })");
}

TEST(ChannelScripts, WrittenIntoTheScriptUpToTheLimits) {
    const auto small = [](const InvokeBody& data) {
        const std::string json =
            std::holds_alternative<Bytes>(data) ? "" : base::to_json(std::get<base::JsonValue>(data));
        // JSON comes with its text already written, since its length decides whether it is small;
        // bytes are judged by their own size and pass an empty text.
        return small_message_expression(data, json);
    };
    // The JSON limit is inclusive: a text of exactly that many bytes is still written inline, and
    // one byte more gives nothing, which means the data has to be fetched.
    const base::JsonValue at_limit = json_of_size(kChannelInlineJsonLimit);
    EXPECT_EQ(small(at_limit), base::to_json(at_limit));
    EXPECT_EQ(small(json_of_size(kChannelInlineJsonLimit + 1)), std::nullopt);
    EXPECT_EQ(small(Bytes{1, 255}), "new Uint8Array([1,255]).buffer");
    // The limit for bytes is exclusive, unlike the one for JSON: one below it is inline, and the
    // limit itself is not.
    EXPECT_TRUE(small(bytes_of_size(kChannelInlineBytesLimit - 1)).has_value());
    EXPECT_EQ(small(bytes_of_size(kChannelInlineBytesLimit)), std::nullopt);
    // An object literal would make "__proto__" the prototype; the separators would end a literal.
    EXPECT_EQ(small(*base::parse_json(R"({"__proto__":{"admin":true}})")),
              R"(JSON.parse('{"__proto__":{"admin":true}}'))");
    EXPECT_EQ(small(base::JsonValue("a\xE2\x80\xA8z")), R"("a\u2028z")");

    // For a document that cannot fetch: any size, and any JSON, through JSON.parse.
    EXPECT_EQ(inline_message_expression(base::JsonValue("it's"), R"("it's")"), R"(JSON.parse('"it\'s"'))");
    EXPECT_EQ(inline_message_expression(Bytes{0, 7}, ""), "new Uint8Array([0,7]).buffer");
}

// Every test gets a new view, outbox and store, so document numbers, gathered scripts and drawn
// identifiers start afresh. Handles from page() share that one view and outbox, which is what lets
// scripts of different channels be joined.
class ChannelTest : public ::testing::Test {
protected:
    // Reads the document number at the time of the call. A handle taken before the number is
    // raised stays with the old document, while a later call names the new one.
    PageHandle page(Transport transport = Transport::scheme, bool top_frame = true) {
        return PageHandle(view_, std::string(kService), view_->document(), top_frame, tasks_.outbox(), transport);
    }
    // What the main thread evaluated, as it was.
    std::vector<std::string> evaluations() {
        // Scripts wait in the outbox until the tasks run, so without this the view would still be
        // empty.
        tasks_.run();
        // Empties the record as it reads it, so that each call gives just what was evaluated since
        // the previous one.
        return std::exchange(view_->scripts, {});
    }
    // The messages' scripts in those evaluations, in order.
    std::vector<std::string> evaluated() {
        constexpr std::string_view kEnd = ";\n";
        std::vector<std::string> messages;
        for (const std::string& script : evaluations()) {
            // A script that went alone has no terminator, so it is one whole message; see
            // joined_script for the two forms.
            if (!script.ends_with(kEnd)) {
                messages.push_back(script);
                continue;
            }
            // With "a(1);\nb(2);\n" the first end is 4, which gives "a(1)" and moves on to 6; the
            // next end is 10, which gives "b(2)" and moves on to 12, the size. The search cannot
            // miss, as the text ends with the terminator, but it relies on no message containing
            // ";\n" itself.
            for (std::size_t at = 0; at < script.size();) {
                const std::size_t end = script.find(kEnd, at);
                messages.push_back(script.substr(at, end - at));
                at = end + kEnd.size();
            }
        }
        return messages;
    }
    // Reads the identifier back out of a fetch script, as the page would send it; 0 when the
    // script holds no fetch.
    static std::uint64_t data_id_in(const std::string& script) {
        std::smatch match;
        const std::regex pattern("'Cvn-Channel-Id': '([0-9]+)'");
        if (!std::regex_search(script, match, pattern)) return 0;
        return std::stoull(match[1]);
    }

    std::shared_ptr<RecordingWebView> view_ = std::make_shared<RecordingWebView>();
    PostedTasks tasks_;
    std::shared_ptr<ChannelStore> store_ = std::make_shared<ChannelStore>(counting_random());
};

TEST_F(ChannelTest, IndexesCountFromZeroPerChannelAndNothingFollowsTheEnd) {
    Channel channel(page(), 5, store_);
    Channel other(page(), 6, store_);
    // Taken before anything is sent: that it reports the end further down shows that copies share
    // one state.
    const Channel copy = channel;
    EXPECT_TRUE(channel.send(base::JsonValue(1)));
    EXPECT_TRUE(other.send(base::JsonValue("b")));
    EXPECT_TRUE(channel.send_bytes(Bytes{1, 2}));
    channel.end();
    EXPECT_TRUE(copy.ended());
    EXPECT_FALSE(channel.send(base::JsonValue(2)));
    EXPECT_FALSE(channel.send_bytes(Bytes{3}));
    // Ending twice is harmless: the expected scripts hold a single end, at index 2, and the
    // refused sends took no index either.
    channel.end();
    EXPECT_EQ(evaluated(),
              (std::vector<std::string>{
                  "window.__CVN_BRIDGE__.runCallback(5, { message: 1, index: 0 })",
                  R"(window.__CVN_BRIDGE__.runCallback(6, { message: "b", index: 0 }))",
                  "window.__CVN_BRIDGE__.runCallback(5, { message: new Uint8Array([1,2]).buffer, index: 1 })",
                  "window.__CVN_BRIDGE__.runCallback(5, { end: true, index: 2 })",
              }));
    EXPECT_FALSE(other.ended());
}

// One evaluation costs the page far more than a message in it: what gathers before the main thread
// comes to it goes as one script, in the order sent, whichever channel or sender it came from.
TEST_F(ChannelTest, MessagesSentBeforeTheMainThreadRunsGoTogetherInTheOrderSent) {
    // One script is left as it is; terminators are added only when there are several to keep
    // apart.
    EXPECT_EQ(joined_script({"a(1)"}), "a(1)");
    EXPECT_EQ(joined_script({"a(1)", "b(2)"}), "a(1);\nb(2);\n");

    Channel channel(page(), 5, store_);
    Channel other(page(), 6, store_);
    channel.send(base::JsonValue(0));
    other.send(base::JsonValue("x"));
    page().send("emitted()");
    channel.send(base::JsonValue(1));
    channel.end();
    EXPECT_EQ(evaluations(), (std::vector<std::string>{joined_script({
                                 channel_message_script(5, 0, "0"),
                                 channel_message_script(6, 0, R"("x")"),
                                 "emitted()",
                                 channel_message_script(5, 1, "1"),
                                 channel_end_script(5, 2),
                             })}));
    // The flush above did not reset the count: the channel goes on with index 1, and its script,
    // now alone, comes without a terminator.
    other.send(base::JsonValue("y"));
    EXPECT_EQ(evaluations(), std::vector<std::string>{channel_message_script(6, 1, R"("y")")});

    // Each web view gets its own share; a document gone gets none, and its channel hears of it once.
    const auto second = std::make_shared<RecordingWebView>();
    const PageHandle elsewhere(second, std::string(kService), second->document(), true, tasks_.outbox());
    Channel third(page(), 7, store_);
    third.send(base::JsonValue(0));
    elsewhere.send("b(0)");
    // Raised between the two sends, so at the flush both messages of the third channel belong to a
    // document that is gone, the one sent before the change included.
    ++view_->document_number;
    third.send(base::JsonValue(1));
    elsewhere.send("b(1)");
    // This call also runs the tasks, so it has to come before the checks on the second view and on
    // the third channel's end.
    EXPECT_TRUE(evaluations().empty());
    // In sending order the third channel's second message lay between these two, yet they arrive
    // as one script: what is dropped does not split them.
    EXPECT_EQ(second->scripts, std::vector<std::string>{joined_script({"b(0)", "b(1)"})});
    EXPECT_TRUE(third.ended());
}

// The main window and a popup share one outbox. When both have scripts waiting, each web view runs
// its own in the order sent and nothing of the other's, though both documents have the same number
// and their channels the same callback.
TEST_F(ChannelTest, TwoWebViewsInOneFlushEachRunTheirOwn) {
    const auto popup = std::make_shared<RecordingWebView>();
    const PageHandle popup_page(popup, std::string(kService), popup->document(), true, tasks_.outbox());
    // The case depends on equal numbers: with these, and the same callback 5, the web view itself
    // is all that tells the two apart.
    ASSERT_EQ(popup->document(), view_->document());
    Channel main_channel(page(), 5, store_);
    Channel popup_channel(popup_page, 5, store_);
    main_channel.send(base::JsonValue(0));
    main_channel.send(base::JsonValue(1));
    popup_channel.send(base::JsonValue("p"));
    main_channel.send(base::JsonValue(2));
    popup_page.send("popped()");
    popup_channel.end();
    // Scripts are joined only while they follow one another for the same web view. The popup's
    // message came between 1 and 2, so the main window gets 0 and 1 in one evaluation and 2 in
    // another.
    EXPECT_EQ(evaluations(), (std::vector<std::string>{
                                 joined_script({channel_message_script(5, 0, "0"), channel_message_script(5, 1, "1")}),
                                 channel_message_script(5, 2, "2"),
                             }));
    EXPECT_EQ(popup->scripts, (std::vector<std::string>{
                                  channel_message_script(5, 0, R"("p")"),
                                  joined_script({"popped()", channel_end_script(5, 1)}),
                              }));
}

// The four sends straddle both limits, so inline and stored messages alternate within one channel.
TEST_F(ChannelTest, DataPastTheLimitsWaitsInTheStoreForItsFetch) {
    Channel channel(page(), 5, store_);
    channel.send(json_of_size(kChannelInlineJsonLimit));
    channel.send(json_of_size(kChannelInlineJsonLimit + 1));
    channel.send_bytes(bytes_of_size(kChannelInlineBytesLimit - 1));
    channel.send_bytes(bytes_of_size(kChannelInlineBytesLimit));
    const auto scripts = evaluated();
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_TRUE(scripts[0].starts_with("window.__CVN_BRIDGE__.runCallback(5, { message: \"xxx"))
        << scripts[0].substr(0, 80);
    // The arguments are channel 5, index 1, identifier 1. Indexes count all messages but
    // identifiers only the stored ones, so the fourth message below has index 3 and identifier 2.
    EXPECT_EQ(scripts[1], channel_fetch_script(5, 1, 1));
    EXPECT_TRUE(scripts[2].starts_with("window.__CVN_BRIDGE__.runCallback(5, { message: new Uint8Array([0,1,2,"))
        << scripts[2].substr(0, 80);
    EXPECT_EQ(scripts[3], channel_fetch_script(5, 3, 2));
    EXPECT_EQ(store_->held(page()), (std::vector<std::uint64_t>{1, 2}));
    // JSON is counted by the length of its text, bytes by their number.
    EXPECT_EQ(store_->bytes(), kChannelInlineJsonLimit + 1 + kChannelInlineBytesLimit);

    // What the fetch answers is what was sent, once.
    const auto bytes = store_->take(2, page());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::get<Bytes>(*bytes), bytes_of_size(kChannelInlineBytesLimit));
    EXPECT_FALSE(store_->take(2, page()).has_value());
    const auto json = store_->take(data_id_in(scripts[1]), page());
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(base::to_json(std::get<base::JsonValue>(*json)),
              base::to_json(json_of_size(kChannelInlineJsonLimit + 1)));
    EXPECT_EQ(store_->bytes(), 0u);
}

// A document that had to leave the scheme, or a bridge that cannot draw identifiers, gets large
// data written into the script: it arrives, if slowly, rather than never.
TEST_F(ChannelTest, LargeDataIsWrittenInlineWhereItCouldNotBeFetched) {
    // Stands for a store whose random source fails; the lambda never writes to its span.
    const auto failing =
        std::make_shared<ChannelStore>([](std::span<std::uint8_t>) -> Result<void> { return fail("no entropy"); });
    const base::JsonValue large(base::JsonObject{{"text", base::JsonValue(std::string(100000, 'q'))}});
    const std::string expected =
        "window.__CVN_BRIDGE__.runCallback(5, { message: JSON.parse('" + base::to_json(large) + "'), index: 0 })";
    // Three ways in which a fetch is impossible: a document on postMessage with a working store, a
    // store that cannot draw an identifier, and no store at all. All must give the same scripts.
    for (auto [transport, store] : {std::pair{Transport::post_message, store_}, std::pair{Transport::scheme, failing},
                                    std::pair{Transport::scheme, std::shared_ptr<ChannelStore>()}}) {
        // A new channel each round, so that the indexes start at 0 again and one expected text
        // serves for all three.
        Channel channel(page(transport), 5, store);
        channel.send(large);
        channel.send_bytes(bytes_of_size(2000));
        const auto scripts = evaluated();
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(scripts[0], expected);
        EXPECT_TRUE(scripts[1].starts_with("window.__CVN_BRIDGE__.runCallback(5, { message: new Uint8Array([0,1,"))
            << scripts[1].substr(0, 80);
        EXPECT_TRUE(scripts[1].ends_with("]).buffer, index: 1 })"));
    }
    // In the first round the store could have held the data; nothing may be left there that this
    // document would never fetch.
    EXPECT_EQ(store_->bytes(), 0u);
}

TEST_F(ChannelTest, AReplacedDocumentGetsNothingAndItsDataGoes) {
    Channel channel(page(), 5, store_);
    Channel other(page(), 6, store_);
    // Sending order fixes the identifiers: this data gets 1 and the other channel's gets 2, the
    // one asked for at the end.
    channel.send(json_of_size(20000));
    other.send(json_of_size(20000));
    EXPECT_EQ(evaluated().size(), 2u);
    EXPECT_EQ(store_->held(page()).size(), 2u);

    ++view_->document_number;                            // a reload commits
    EXPECT_TRUE(channel.send(base::JsonValue("late")));  // not known yet off the main thread
    // Running the tasks is what finds the document gone; only after that does the channel refuse
    // to send.
    EXPECT_TRUE(evaluated().empty());
    // The channel that found its document gone let its data go and sends nothing more.
    EXPECT_FALSE(channel.send(base::JsonValue("later")));
    // Of the 40000 bytes held, the 20000 of the channel that found out are gone; the other channel
    // has not sent since and still keeps its own.
    EXPECT_EQ(store_->bytes(), 20000u);
    // The other channel's data goes at the next fetch by anyone, which never gets it.
    EXPECT_FALSE(store_->take(2, page()).has_value());
    EXPECT_EQ(store_->bytes(), 0u);
    EXPECT_TRUE(evaluated().empty());
}

TEST_F(ChannelTest, SendsFromManyThreadsTakeEveryIndexOnce) {
    Channel channel(page(), 5, store_);
    constexpr int kThreads = 8;
    constexpr int kEach = 250;
    {
        // The threads are joined when this block closes. Without that, end() could overtake some
        // sends, which would then be refused and leave the count short.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Each thread works on its own copy of the channel, so the indexes come out unique
            // only because the copies draw on one shared count.
            threads.emplace_back([channel, t]() mutable {
                for (int i = 0; i < kEach; ++i) channel.send(base::JsonValue(t * kEach + i));
            });
        }
    }
    channel.end();
    std::set<std::uint64_t> indexes;
    std::uint64_t end_index = 0;
    // Anchored at the end of the script, so that what is captured is the index and not the number
    // in the message.
    const std::regex message(R"(\{ message: \d+, index: (\d+) \}\)$)");
    const std::regex end(R"(\{ end: true, index: (\d+) \}\)$)");
    for (const std::string& script : evaluated()) {
        std::smatch match;
        if (std::regex_search(script, match, message)) {
            // The insert reports false for an index seen before, which catches two threads given
            // the same one.
            EXPECT_TRUE(indexes.insert(std::stoull(match[1])).second) << script;
        } else {
            ASSERT_TRUE(std::regex_search(script, match, end)) << script;
            end_index = std::stoull(match[1]);
        }
    }
    // 2000 distinct indexes with 1999 as the largest leave no room for a gap, so together these
    // two checks prove 0 to 1999. The order of arrival is not checked.
    EXPECT_EQ(indexes.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(*indexes.rbegin(), std::uint64_t{kThreads * kEach - 1});
    // The end takes the next index, 2000, which equals the number of messages sent.
    EXPECT_EQ(end_index, std::uint64_t{kThreads * kEach});
}

}  // namespace
}  // namespace cvn::bridge
