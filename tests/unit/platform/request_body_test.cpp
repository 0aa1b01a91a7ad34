#include <gtest/gtest.h>
#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/linux/scheme_router.h"

namespace cvn::platform::linux_backend {
namespace {

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return text;
}

// Reads a whole stream the way the scheme handler does, one non-blocking read after another.
std::string read_all(GInputStream* stream, int* reads = nullptr) {
    std::string body;
    for (int n = 1;; ++n) {
        GError* error = nullptr;
        const gssize got = read_available(G_POLLABLE_INPUT_STREAM(stream), body, &error);
        if (got < 0) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return body;
        }
        if (got == 0) {
            if (reads != nullptr) *reads = n;
            return body;
        }
    }
}

// Sizes on both sides of each step the buffer grows by: the small first read, the probe of a full
// buffer, the megabyte after which one large reservation takes over.
TEST(RequestBody, ArrivesExactlyAtEverySize) {
    constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 16 * KiB - 1, 16 * KiB + 1, 64 * KiB - 1, 64 * KiB,
                                   64 * KiB + 1, 128 * KiB, 128 * KiB + 1, MiB, MiB + 1, MiB + 128 * KiB + 1,
                                   3 * MiB + 7, 9 * MiB}) {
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
        g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), source.data() + at, static_cast<gssize>(n), nullptr);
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
    EXPECT_EQ(read_available(G_POLLABLE_INPUT_STREAM(stream), body, &error), 1);
    EXPECT_EQ(body.size(), kMaxRequestBody + 1);
    g_object_unref(stream);
}

}  // namespace
}  // namespace cvn::platform::linux_backend
