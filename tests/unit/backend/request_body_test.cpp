#include "backend/linux/request_body.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "test_streams.h"

namespace cvn::backend::linux {
namespace {

using testing::kind_name;
using testing::left_in;
using testing::make_stream;
using testing::pattern;
using testing::StreamKind;

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

// Reads a whole stream the way the scheme handler does, one non-blocking read after another, and
// stops where the handler would refuse the body.
std::string read_all(GInputStream* stream, std::size_t limit = kMaxRequestBody, int* reads = nullptr) {
    std::string body;
    for (int n = 1;; ++n) {
        GError* error = nullptr;
        const gssize got = read_available(G_POLLABLE_INPUT_STREAM(stream), body, limit, &error);
        if (got < 0) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return body;
        }
        if (got == 0 || body.size() > limit) {
            if (reads != nullptr) *reads = n;
            return body;
        }
    }
}

// Sizes on both sides of each step the buffer grows by: the small first read, the probe of a full
// buffer, the megabyte after which one large reservation takes over.
TEST(RequestBody, ArrivesExactlyAtEverySize) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, 16 * KiB - 1, 16 * KiB + 1, 64 * KiB - 1, 64 * KiB, 64 * KiB + 1, 128 * KiB,
          128 * KiB + 1, MiB, MiB + 1, MiB + 128 * KiB + 1, 3 * MiB + 7, 9 * MiB}) {
        const std::string source = pattern(size);
        GInputStream* stream = g_memory_input_stream_new_from_data(source.data(), static_cast<gssize>(size), nullptr);
        EXPECT_EQ(read_all(stream), source) << size << " bytes";
        g_object_unref(stream);
    }
}

// A stream that hands its bytes over in many small pieces (as one filled while it is read would).
TEST(RequestBody, ArrivesExactlyInPieces) {
    const std::string source = pattern(2 * 1024 * 1024 + 333);
    GInputStream* stream = g_memory_input_stream_new();
    for (std::size_t at = 0; at < source.size(); at += 7000) {
        const std::size_t n = std::min<std::size_t>(7000, source.size() - at);
        g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), source.data() + at, static_cast<gssize>(n),
                                       nullptr);
    }
    EXPECT_EQ(read_all(stream), source);
    g_object_unref(stream);
}

TEST(RequestBody, NeverReadsMoreThanOneBytePastTheBound) {
    // A body that already holds the bound gets one more byte at most.
    std::string body(kMaxRequestBody, 'x');
    const std::string more(4096, 'y');
    GInputStream* stream = g_memory_input_stream_new_from_data(more.data(), static_cast<gssize>(more.size()), nullptr);
    GError* error = nullptr;
    EXPECT_EQ(read_available(G_POLLABLE_INPUT_STREAM(stream), body, kMaxRequestBody, &error), 1);
    EXPECT_EQ(body.size(), kMaxRequestBody + 1);
    g_object_unref(stream);
}

// The same for a bound of any size: a body of the bound arrives whole, a larger one stops one byte
// past it, whichever way the buffer had grown by then.
TEST(RequestBody, NonBlockingReadsStopOneBytePastAnyBound) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, 64 * KiB - 1, 64 * KiB,
                                    64 * KiB + 1, MiB + 5, 2 * MiB + 64 * KiB + 3}) {
        for (const std::size_t size : {limit, limit + 1, limit + 2 * MiB}) {
            const std::string source = pattern(size);
            auto stream = make_stream(StreamKind::memory, source);
            const std::string body = read_all(stream.get(), limit);
            EXPECT_EQ(body, source.substr(0, limit + 1)) << size << " bytes, bound " << limit;
            EXPECT_EQ(left_in(stream.get()), size - body.size()) << size << " bytes, bound " << limit;
        }
    }
}

// What one read_body call ended with, and what it left in its stream.
struct Read {
    std::optional<BodyOutcome> outcome;
    std::size_t left = 0;
    std::size_t held_when_done = 0;  // the view's claims when the outcome came
};

class BodyReading : public ::testing::Test {
protected:
    Read read(StreamKind kind, const std::string& source, std::size_t limit) {
        auto stream = make_stream(kind, source);
        auto result = std::make_shared<Read>();
        read_body(stream, limit, budget_.claim(view_), [this, result](BodyOutcome outcome) {
            result->held_when_done = budget_.in_flight(view_);
            result->outcome = std::move(outcome);
        });
        testing::run_until([&] { return result->outcome.has_value(); });
        result->left = left_in(stream.get());
        return *result;
    }

    static std::string text(const Read& r) {
        if (!r.outcome) return "<nothing>";
        if (*r.outcome) return "body of " + std::to_string((*r.outcome)->size());
        return std::to_string(r.outcome->error().status) + " " + r.outcome->error().body;
    }

    std::shared_ptr<int> view_ = std::make_shared<int>(1);
    std::shared_ptr<int> other_view_ = std::make_shared<int>(2);
    webview::BodyBudget budget_{3000};
};

constexpr StreamKind kAllKinds[] = {StreamKind::memory, StreamKind::buffered_memory, StreamKind::pipe,
                                    StreamKind::buffered_pipe};

// Each way a body is read, at exactly its bound and one byte over. A known length is refused before
// anything is read; otherwise no more than one byte past the bound is.
TEST_F(BodyReading, EveryPathTakesTheBoundAndRefusesOneByteMore) {
    budget_ = webview::BodyBudget(kMaxRequestBody);
    for (const StreamKind kind : kAllKinds) {
        for (const std::size_t limit : {std::size_t{0}, std::size_t{1000}, 200 * KiB + 3}) {
            const std::string exact = pattern(limit);
            const Read taken = read(kind, exact, limit);
            ASSERT_TRUE(taken.outcome && *taken.outcome) << kind_name(kind) << " at " << limit << ": " << text(taken);
            EXPECT_EQ(**taken.outcome, exact) << kind_name(kind) << " at " << limit;

            const std::string over = pattern(limit + 1);
            const Read refused = read(kind, over, limit);
            const std::string expected = "request body too large: the limit is " + std::to_string(limit) + " bytes";
            EXPECT_EQ(text(refused), "413 " + expected) << kind_name(kind) << " at " << limit;
            if (testing::has_known_length(kind)) {
                EXPECT_EQ(refused.left, over.size()) << kind_name(kind) << " at " << limit;
            }
            EXPECT_EQ(taken.held_when_done + refused.held_when_done, 0u) << kind_name(kind) << " at " << limit;
        }
    }
}

// Past a read chunk and past what one turn of the loop takes.
TEST_F(BodyReading, LargeBodiesOfKnownLengthArriveWhole) {
    budget_ = webview::BodyBudget(kMaxRequestBody);
    for (const StreamKind kind : {StreamKind::memory, StreamKind::buffered_memory}) {
        for (const std::size_t size : {MiB + 1, 9 * MiB + 7}) {
            const std::string source = pattern(size);
            const Read r = read(kind, source, size);
            ASSERT_TRUE(r.outcome && *r.outcome) << kind_name(kind) << " " << size << ": " << text(r);
            EXPECT_EQ(**r.outcome, source) << kind_name(kind) << " " << size;
        }
    }
}

TEST_F(BodyReading, AViewsBodiesShareItsBudget) {
    const std::string kOverBudget =
        "503 too many request bodies in flight: the limit is 3000 bytes at once per web view";
    auto elsewhere = budget_.claim(other_view_);
    ASSERT_TRUE(elsewhere.cover(3000));  // another view's bodies take nothing from this one's
    auto in_flight = budget_.claim(view_);
    ASSERT_TRUE(in_flight.cover(1000));  // a body of this view still being read
    for (const StreamKind kind : kAllKinds) {
        const Read fits = read(kind, pattern(2000), kMaxRequestBody);
        EXPECT_EQ(text(fits), "body of 2000") << kind_name(kind);
        EXPECT_EQ(fits.held_when_done, 1000u) << kind_name(kind) << ": given back before it is handed on";

        const Read refused = read(kind, pattern(2001), kMaxRequestBody);
        EXPECT_EQ(text(refused), kOverBudget) << kind_name(kind);
        EXPECT_EQ(refused.held_when_done, 1000u) << kind_name(kind);
        if (testing::has_known_length(kind)) {
            EXPECT_EQ(refused.left, 2001u) << kind_name(kind) << ": refused before a byte is read";
        } else {
            EXPECT_EQ(refused.left, 0u) << kind_name(kind) << ": a byte past the room, which is the end";
        }
    }
    // With no room left, a body of unknown length is refused before a byte is read.
    ASSERT_TRUE(in_flight.cover(3000));
    for (const StreamKind kind : {StreamKind::pipe, StreamKind::buffered_pipe}) {
        const Read refused = read(kind, pattern(10), kMaxRequestBody);
        EXPECT_EQ(text(refused), kOverBudget) << kind_name(kind);
        EXPECT_EQ(refused.left, 10u) << kind_name(kind);
    }
    EXPECT_EQ(budget_.in_flight(view_), 3000u);
}

// Refused as soon as it goes past its bound or the view's room (3000 bytes each here): the rest of a
// long body stays unread.
TEST_F(BodyReading, AReadStopsWhereItIsRefused) {
    for (const auto& [limit, share, status] :
         {std::tuple{std::size_t{3000}, kMaxRequestBody, 413}, std::tuple{kMaxRequestBody, std::size_t{3000}, 503}}) {
        budget_ = webview::BodyBudget(share);
        for (const StreamKind kind : {StreamKind::pipe, StreamKind::buffered_pipe}) {
            const std::string source = pattern(500 * KiB);
            const Read refused = read(kind, source, limit);
            EXPECT_TRUE(text(refused).starts_with(std::to_string(status) + " "))
                << kind_name(kind) << ": " << text(refused);
            EXPECT_GE(refused.left, source.size() - 3001) << kind_name(kind) << ", " << status;
            EXPECT_EQ(budget_.in_flight(view_), 0u) << kind_name(kind);
        }
    }
}

TEST_F(BodyReading, AFailedReadIsAnsweredAndGivesItsClaimBack) {
    for (const StreamKind kind : {StreamKind::pipe, StreamKind::buffered_pipe}) {
        auto stream = make_stream(kind, pattern(100));
        g_input_stream_close(stream.get(), nullptr, nullptr);
        std::optional<BodyOutcome> outcome;
        read_body(stream, kMaxRequestBody, budget_.claim(view_), [&](BodyOutcome o) { outcome = std::move(o); });
        testing::run_until([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome && !*outcome) << kind_name(kind);
        EXPECT_EQ(outcome->error().status, 500) << kind_name(kind);
        EXPECT_TRUE(outcome->error().body.starts_with("cannot read the request body: ")) << outcome->error().body;
        EXPECT_EQ(budget_.in_flight(view_), 0u);
    }
}

TEST(RequestBodyLength, KnownOnlyWhenTheStreamCanSeek) {
    const std::string source = pattern(5000);
    for (const StreamKind kind : kAllKinds) {
        auto stream = make_stream(kind, source);
        const auto length = known_length(stream.get());
        if (testing::has_known_length(kind)) {
            EXPECT_EQ(length, 5000u) << kind_name(kind);
        } else {
            EXPECT_FALSE(length) << kind_name(kind);
        }
        EXPECT_EQ(left_in(stream.get()), 5000u) << kind_name(kind) << ": telling reads nothing";
    }
}

}  // namespace
}  // namespace cvn::backend::linux
