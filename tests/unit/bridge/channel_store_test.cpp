#include "bridge/channel_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "support/recording_page.h"

namespace cvn::bridge {
namespace {

using testing::PostedTasks;
using testing::RecordingWebView;

// Hands out the identifiers it is given, in order; fails once they run out.
RandomSource scripted_random(std::deque<std::uint64_t> values) {
    auto left = std::make_shared<std::deque<std::uint64_t>>(std::move(values));
    return [left](std::span<std::uint8_t> out) -> Result<void> {
        if (left->empty()) return fail("no entropy");
        std::memcpy(out.data(), &left->front(), std::min(out.size(), sizeof(std::uint64_t)));
        left->pop_front();
        return {};
    };
}

InvokeBody data(std::size_t size) { return Bytes(std::string(size, 'd')); }

// What a take gave, comparable: "none", or the size of the bytes.
std::string taken(const std::optional<InvokeBody>& body) {
    if (!body) return "none";
    return std::to_string(std::get<Bytes>(*body).size()) + " bytes";
}

class ChannelStoreTest : public ::testing::Test {
protected:
    PageHandle page(std::string origin = "https://localhost:8443", bool top_frame = true) {
        return PageHandle(view_, std::move(origin), view_->document(), top_frame, tasks_.outbox());
    }
    std::shared_ptr<RecordingWebView> view_ = std::make_shared<RecordingWebView>();
    PostedTasks tasks_;
};

// One channel that floods the store loses its own oldest messages; another channel's data, which
// its page has not fetched yet, stays.
TEST_F(ChannelStoreTest, PastTheLimitAChannelLosesItsOwnOldestEntries) {
    ChannelStore store(scripted_random({1, 2, 3, 4, 5, 6}), 100);
    const auto put = [&](std::uint32_t channel, std::size_t size) {
        InvokeBody body = data(size);
        return *store.put(page(), channel, std::move(body), size);
    };
    EXPECT_EQ(put(1, 40), 1u);
    EXPECT_EQ(put(2, 30), 2u);
    EXPECT_EQ(put(1, 40), 3u);  // 110 would be past the limit: channel 1's first entry goes
    EXPECT_EQ(store.held(page()), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(store.bytes(), 70u);
    EXPECT_EQ(put(1, 70), 4u);  // fits once channel 1's other entry is gone
    EXPECT_EQ(store.held(page()), (std::vector<std::uint64_t>{2, 4}));
    // Would not fit even without channel 1's entries: not held, and nothing else is given up.
    EXPECT_EQ(put(1, 71), 5u);
    EXPECT_EQ(put(3, 101), 6u);
    EXPECT_EQ(store.held(page()), (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(store.bytes(), 100u);
    EXPECT_EQ(taken(store.take(5, page())), "none");
    EXPECT_EQ(taken(store.take(4, page())), "70 bytes");
}

TEST_F(ChannelStoreTest, IdentifiersAreDrawnAndUniqueWithinTheirDocument) {
    ChannelStore store(scripted_random({7, 7, 9}), 1000);
    InvokeBody first = data(10);
    InvokeBody second = data(20);
    EXPECT_EQ(store.put(page(), 1, std::move(first), 10), 7u);
    EXPECT_EQ(store.put(page(), 1, std::move(second), 20), 9u);  // 7 is taken: drawn again
    // Without an identifier nothing is held and the data is left to the caller.
    InvokeBody third = data(30);
    const auto failed = store.put(page(), 1, std::move(third), 30);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "no entropy");
    EXPECT_EQ(std::get<Bytes>(third).size(), 30u);
    EXPECT_EQ(ChannelStore({}).put(page(), 1, std::move(third), 30).has_value(), false);
    EXPECT_EQ(store.bytes(), 30u);
}

// Data is the document's own: a frame inside it, a page of another origin, another web view or the
// next document of this one never gets it, and a stranger's attempt does not spend it.
TEST_F(ChannelStoreTest, OnlyTheDocumentItWasSentToTakesIt) {
    ChannelStore store(scripted_random({1, 2}), 1000);
    InvokeBody body = data(10);
    ASSERT_EQ(store.put(page(), 1, std::move(body), 10), 1u);
    auto other_view = std::make_shared<RecordingWebView>();
    const std::vector<std::pair<std::string, PageHandle>> strangers = {
        {"inner frame", page("https://localhost:8443", false)},
        {"other origin", page("https://elsewhere.example")},
        {"other scheme", page("http://localhost:8443")},
        {"other web view", PageHandle(other_view, "https://localhost:8443", 1, true, tasks_.outbox())},
        {"no page", PageHandle()},
    };
    for (const auto& [who, stranger] : strangers) EXPECT_EQ(taken(store.take(1, stranger)), "none") << who;
    EXPECT_EQ(taken(store.take(1, page())), "10 bytes");

    // A frame's channel never gets the script that would fetch: nothing is held for it.
    InvokeBody framed = data(10);
    EXPECT_EQ(store.put(page("https://localhost:8443", false), 1, std::move(framed), 10), 2u);
    EXPECT_EQ(store.bytes(), 0u);
}

TEST_F(ChannelStoreTest, ADocumentThatIsGoneLosesItsDataAtTheNextFetch) {
    ChannelStore store(scripted_random({1, 2, 3}), 1000);
    const PageHandle old_page = page();
    InvokeBody a = data(10);
    InvokeBody b = data(20);
    store.put(old_page, 1, std::move(a), 10);
    store.put(old_page, 2, std::move(b), 20);
    ++view_->document_number;
    // The new document asks for the old one's identifier, as a page that kept it would.
    EXPECT_EQ(taken(store.take(1, page())), "none");
    EXPECT_EQ(store.bytes(), 0u);
    EXPECT_TRUE(store.held(old_page).empty());

    // A web view that is gone goes the same way.
    auto view = std::make_shared<RecordingWebView>();
    const PageHandle closed(view, "https://localhost:8443", 1, true, tasks_.outbox());
    InvokeBody c = data(30);
    store.put(closed, 1, std::move(c), 30);
    view.reset();
    EXPECT_EQ(taken(store.take(9, page())), "none");
    EXPECT_EQ(store.bytes(), 0u);
}

TEST_F(ChannelStoreTest, DroppingAChannelLeavesTheOthers) {
    ChannelStore store(scripted_random({1, 2, 3}), 1000);
    for (std::uint32_t channel : {1u, 2u, 1u}) {
        InvokeBody body = data(10);
        store.put(page(), channel, std::move(body), 10);
    }
    store.drop_channel(page(), 1);
    EXPECT_EQ(store.held(page()), (std::vector<std::uint64_t>{2}));
    store.drop_channel(page("https://elsewhere.example"), 2);  // not its document: nothing happens
    EXPECT_EQ(store.bytes(), 10u);
}

}  // namespace
}  // namespace cvn::bridge
