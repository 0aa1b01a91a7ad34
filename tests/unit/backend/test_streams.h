#pragma once
// Real GIO streams of each kind the engine may hand a body over as: with or without a known length,
// pollable or read only asynchronously.

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux::testing {

inline std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return text;
}

enum class StreamKind {
    memory,           // known length, pollable
    buffered_memory,  // known length, read asynchronously
    pipe,             // unknown length, pollable
    buffered_pipe,    // unknown length, read asynchronously
};

inline const char* kind_name(StreamKind kind) {
    switch (kind) {
        case StreamKind::memory:
            return "memory";
        case StreamKind::buffered_memory:
            return "buffered memory";
        case StreamKind::pipe:
            return "pipe";
        case StreamKind::buffered_pipe:
            return "buffered pipe";
    }
    return "?";
}

inline bool has_known_length(StreamKind kind) {
    return kind == StreamKind::memory || kind == StreamKind::buffered_memory;
}

// A pipe that already holds all of `data` (at most the largest pipe an unprivileged process may
// have, 1 MiB) with its writing end closed.
inline GObjectPtr<GInputStream> filled_pipe(const std::string& data) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    if (data.size() > 60 * 1024) fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(data.size()));
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n = write(fds[1], data.data() + at, data.size() - at);
        if (n <= 0) {
            ADD_FAILURE() << "the pipe does not hold " << data.size() << " bytes";
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    close(fds[1]);
    return GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(fds[0], TRUE));
}

inline GObjectPtr<GInputStream> make_stream(StreamKind kind, const std::string& data) {
    GObjectPtr<GInputStream> base;
    if (has_known_length(kind)) {
        GBytes* bytes = g_bytes_new(data.data(), data.size());
        base = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
    } else {
        base = filled_pipe(data);
    }
    if (kind == StreamKind::memory || kind == StreamKind::pipe) return base;
    return GObjectPtr<GInputStream>::adopt(g_buffered_input_stream_new(base.get()));
}

// What is left to read in `stream`, read to its end.
inline std::size_t left_in(GInputStream* stream) {
    std::size_t left = 0;
    char buffer[64 * 1024];
    for (;;) {
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) return left;
        left += static_cast<std::size_t>(n);
    }
}

// Runs the default main context until `done` holds, or fails after 10 s of waiting for it.
template <class Done>
void run_until(Done done) {
    bool late = false;
    const guint timer = g_timeout_add_seconds(
        10,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (late) {
        ADD_FAILURE() << "no outcome within 10 s";
    } else {
        g_source_remove(timer);
    }
}

}  // namespace cvn::backend::linux::testing
