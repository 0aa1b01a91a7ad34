#include "backend/linux/request_body.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {
namespace {

constexpr gsize kReadChunk = 1024 * 1024;
constexpr gsize kFirstRead = 64 * 1024;
constexpr gsize kProbe = 64 * 1024;
constexpr gsize kLargeBody = kReadChunk;
constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
// How much of a body one turn of the loop copies before it lets other events in.
constexpr gsize kTurnSlice = 8 * kReadChunk;
constexpr std::size_t kMiB = 1024 * 1024;

platform::HttpResponse plain_answer(int status, std::string text) {
    return platform::HttpResponse{
        status, {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}}, std::move(text)};
}

std::string size_text(std::size_t bytes) {
    if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

platform::HttpResponse too_large_answer(std::size_t limit) {
    return plain_answer(413, "request body too large: the limit is " + size_text(limit));
}

platform::HttpResponse over_budget_answer(std::size_t per_view) {
    return plain_answer(
        503, "too many request bodies in flight: the limit is " + size_text(per_view) + " at once per web view");
}

// An HTTP answer, not an engine error: the page must not take this for a blocked scheme.
platform::HttpResponse read_error_answer(const GErrorPtr& error) {
    return plain_answer(500, std::string("cannot read the request body: ") + error.message());
}

// Makes room for `seen` bytes and, when `more` are likely to follow, for a good deal beyond: twice
// the size while the body is small, in steps the allocator serves from memory it reuses; past
// that, once, room for the largest body allowed, of which only the pages the body fills are ever
// touched, so it is never copied again, and those are asked for as huge pages: page faults, not the
// copying, are what a large body costs.
void grow(std::string& body, gsize seen, bool more, std::size_t limit) {
    if (more && body.capacity() >= kLargeBody) {
        try {
            body.reserve(limit + 1);
            const auto start = reinterpret_cast<std::uintptr_t>(body.data());
            const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t last = (start + body.capacity()) & ~(kHugePage - 1);
            if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
            return;
        } catch (const std::bad_alloc&) {
            // Then it grows as it goes.
        }
    }
    body.reserve(more ? std::max(body.capacity() * 2, seen + kReadChunk) : seen + 1);
}

// A body being read, with what bounds it and whom it goes to.
struct BodyRead {
    GObjectPtr<GInputStream> stream;
    std::string body;
    std::size_t limit;
    webview::BodyBudget::Claim claim;
    std::function<void(BodyOutcome)> done;
};

// The stream and the claim go before the outcome is handed on: the budget counts bodies being read.
void finish(std::unique_ptr<BodyRead> read, BodyOutcome outcome) {
    auto done = std::move(read->done);
    read.reset();
    done(std::move(outcome));
}

void refuse(std::unique_ptr<BodyRead> read, platform::HttpResponse answer) {
    finish(std::move(read), std::unexpected(std::move(answer)));
}

void complete(std::unique_ptr<BodyRead> read) {
    std::string body = std::move(read->body);
    finish(std::move(read), std::move(body));
}

// The most the body may hold after the next read: its bound, or less when the view's share has
// less room left.
std::size_t read_cap(const BodyRead& read) { return std::min(read.limit, read.claim.held() + read.claim.room()); }

// The refusal of a body grown to `size`, if it may not be that large; else its claim covers it.
std::optional<platform::HttpResponse> overrun(BodyRead& read, std::size_t size) {
    if (size > read.limit) return too_large_answer(read.limit);
    if (!read.claim.cover(size)) return over_budget_answer(read.claim.per_view());
    return std::nullopt;
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data);
void pump(std::unique_ptr<BodyRead> read);

void read_next(std::unique_ptr<BodyRead> read) {
    // One byte more than the cap allows is enough to tell a body that goes past it.
    const gsize count = std::min(kReadChunk, read_cap(*read) - read->body.size() + 1);
    GInputStream* stream = read->stream.get();
    g_input_stream_read_bytes_async(stream, count, G_PRIORITY_DEFAULT, nullptr, on_chunk, read.release());
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    // Whatever throws here, the read ends: its stream and its claim go with `read`.
    guarded("a request body read", [&] {
        GErrorPtr error;
        const auto bytes =
            GBytesPtr::adopt(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (!bytes) {
            refuse(std::move(read), read_error_answer(error));
            return;
        }
        gsize size = 0;
        const void* chunk = g_bytes_get_data(bytes.get(), &size);
        if (size == 0) {
            complete(std::move(read));
            return;
        }
        // Told before the chunk is taken in, so a refused body never grows for it.
        if (auto refusal = overrun(*read, read->body.size() + size)) {
            refuse(std::move(read), std::move(*refusal));
            return;
        }
        read->body.append(static_cast<const char*>(chunk), size);
        pump(std::move(read));
    });
}

// Takes what the stream holds without blocking, at most a slice a turn of the loop, and goes on
// asynchronously for the rest. The engine's body stream has the bytes in memory, so a small request
// is complete here without any further turn.
void pump(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->stream.get();
    if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
        read_next(std::move(read));
        return;
    }
    for (gsize taken = 0; taken < kTurnSlice;) {
        GErrorPtr error;
        const gssize got = read_available(G_POLLABLE_INPUT_STREAM(stream), read->body, read_cap(*read), error.out());
        if (got < 0) {
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) break;
            refuse(std::move(read), read_error_answer(error));
            return;
        }
        if (got == 0) {
            complete(std::move(read));
            return;
        }
        if (auto refusal = overrun(*read, read->body.size())) {
            refuse(std::move(read), std::move(*refusal));
            return;
        }
        taken += static_cast<gsize>(got);
    }
    read_next(std::move(read));
}

}  // namespace

// Reads into the room left in `body`, so a body never grows for the read that finds its end; it
// grows only once more bytes are seen.
gssize read_available(GPollableInputStream* stream, std::string& body, std::size_t limit, GError** error) {
    const gsize room = limit + 1 - body.size();
    const gsize spare = body.capacity() - body.size();
    if (spare == 0) {
        // On the stack: a thread_local one would be laid out and zeroed in every thread of the
        // process, the engine's and the toolkit's too, at each thread's start.
        std::array<char, kProbe> probe;  // not zeroed: only what the read fills is used
        const gssize got =
            g_pollable_input_stream_read_nonblocking(stream, probe.data(), std::min(kProbe, room), nullptr, error);
        if (got > 0) {
            grow(body, body.size() + static_cast<gsize>(got), static_cast<gsize>(got) == kProbe, limit);
            body.append(probe.data(), static_cast<std::size_t>(got));
        }
        return got;
    }
    const gsize count = std::min({spare, kReadChunk, room});
    const gsize before = body.size();
    gssize got = 0;
    body.resize_and_overwrite(before + count, [&](char* data, std::size_t) {
        got = g_pollable_input_stream_read_nonblocking(stream, data + before, count, nullptr, error);
        return before + static_cast<std::size_t>(std::max<gssize>(got, 0));
    });
    return got;
}

std::optional<std::size_t> known_length(GInputStream* stream) {
    if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return std::nullopt;
    GSeekable* seekable = G_SEEKABLE(stream);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) || end < start) return std::nullopt;
    return static_cast<std::size_t>(end - start);
}

void read_body(GObjectPtr<GInputStream> stream, std::size_t limit, webview::BodyBudget::Claim claim,
               std::function<void(BodyOutcome)> done) {
    auto read = std::make_unique<BodyRead>(BodyRead{std::move(stream), {}, limit, std::move(claim), std::move(done)});
    if (const auto length = known_length(read->stream.get())) {
        // Refused at once, or claimed whole, so the read that follows never fails for its size.
        if (auto refusal = overrun(*read, *length)) {
            refuse(std::move(read), std::move(*refusal));
            return;
        }
        // Room for the one byte read past the end, so the buffer is never grown again.
        read->body.reserve(*length + 1);
    } else {
        // Of unknown length: not a byte is read without room for it.
        if (read->claim.room() == 0) {
            auto refusal = over_budget_answer(read->claim.per_view());
            refuse(std::move(read), std::move(refusal));
            return;
        }
        // A small first read, as most bodies are small.
        read->body.reserve(kFirstRead);
    }
    pump(std::move(read));
}

}  // namespace cvn::backend::linux
