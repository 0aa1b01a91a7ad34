#include "platform/linux/scheme_router.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/linux/glib_ptr.h"
#include "platform/main_thread.h"
#include "webview/local_scheme.h"

namespace cvn::platform::linux_backend {
namespace {

constexpr gsize kReadChunk = 1024 * 1024;
constexpr gsize kFirstRead = 64 * 1024;
constexpr gsize kProbe = 64 * 1024;
constexpr gsize kLargeBody = kReadChunk;
constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
// How much of a body one turn of the loop copies before it lets other events in.
constexpr gsize kTurnSlice = 8 * kReadChunk;

struct Router {
    const config::Config* config;
    std::shared_ptr<webview::BridgeEndpoint> bridge;
    ViewLookup lookup;
};

// One request waiting for its answer. The engine's request object is only touched on the main
// thread: answers and the final release are both posted there.
struct Pending {
    WebKitURISchemeRequest* request;  // one reference
    std::atomic<bool> answered{false};
};

void finish(WebKitURISchemeRequest* request, const webview::HttpResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void release(Pending* p) {
    // A request nobody answered would keep the page waiting for ever.
    if (!p->answered.exchange(true)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the request was not answered");
        webkit_uri_scheme_request_finish_error(p->request, error);
        g_error_free(error);
    }
    g_object_unref(p->request);
    delete p;
}

std::shared_ptr<Pending> hold(WebKitURISchemeRequest* request) {
    auto* pending = new Pending{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))};
    return std::shared_ptr<Pending>(pending, [](Pending* p) { platform::run_on_main([p] { release(p); }); });
}

webview::Responder responder_for(std::shared_ptr<Pending> pending) {
    return [pending](webview::HttpResponse answer) {
        platform::run_on_main([pending, answer = std::move(answer)] {
            if (pending->answered.exchange(true)) return;  // answered once only
            finish(pending->request, answer);
        });
    };
}

webview::HttpResponse plain_answer(int status, std::string text) {
    return webview::HttpResponse{status, {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                                 std::move(text)};
}

webview::HttpResponse too_large_answer() {
    return plain_answer(413, "request body too large: the limit is " + std::to_string(kMaxRequestBody >> 20) + " MiB");
}

// A request whose body is still being read, with everything needed to hand it on afterwards.
struct BodyRead {
    std::shared_ptr<const Router> router;
    bool local = false;  // for the local-asset scheme, else the bridge's
    webview::HttpRequest http;
    std::weak_ptr<platform::WebView> view;
    webview::Responder respond;
    GObjectPtr<GInputStream> body;
};

// Main thread, with the whole body.
void deliver(std::unique_ptr<BodyRead> read) {
    read->body = {};
    if (read->local) {
        read->respond(webview::local_asset_response(*read->router->config, read->http, local_origin()));
        return;
    }
    read->router->bridge->on_request(std::move(read->http), std::move(read->view), std::move(read->respond));
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data);
void pump(std::unique_ptr<BodyRead> read);

void read_next(std::unique_ptr<BodyRead> read) {
    // One byte more than the bound allows is enough to tell a body that is too large.
    const gsize room = kMaxRequestBody - read->http.body.size();
    const gsize count = std::min(kReadChunk, room + 1);
    GInputStream* stream = read->body.get();
    g_input_stream_read_bytes_async(stream, count, G_PRIORITY_DEFAULT, nullptr, on_chunk, read.release());
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GErrorPtr error;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out());
    if (bytes == nullptr) {
        // An HTTP answer, not an engine error: the page must not take this for a blocked scheme.
        read->respond(plain_answer(500, std::string("cannot read the request body: ") + error.message()));
        return;
    }
    gsize size = 0;
    const void* chunk = g_bytes_get_data(bytes, &size);
    if (size == 0) {
        g_bytes_unref(bytes);
        deliver(std::move(read));
        return;
    }
    if (size > kMaxRequestBody - read->http.body.size()) {
        g_bytes_unref(bytes);
        read->respond(too_large_answer());
        return;
    }
    read->http.body.append(static_cast<const char*>(chunk), size);
    g_bytes_unref(bytes);
    pump(std::move(read));
}

// Makes room for `seen` bytes and, when `more` are likely to follow, for a good deal beyond: twice
// the size while the body is small, in steps the allocator serves from memory it reuses; past
// that, once, room for the largest body allowed, of which only the pages the body fills are ever
// touched, so it is never copied again, and those are asked for as huge pages: page faults, not the
// copying, are what a large body costs.
void grow(std::string& body, gsize seen, bool more) {
    if (more && body.capacity() >= kLargeBody) {
        try {
            body.reserve(kMaxRequestBody + 1);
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

}  // namespace

// Reads into the room left in `body`, so a body never grows for the read that finds its end; it
// grows only once more bytes are seen.
gssize read_available(GPollableInputStream* stream, std::string& body, GError** error) {
    const gsize room = kMaxRequestBody + 1 - body.size();
    const gsize spare = body.capacity() - body.size();
    if (spare == 0) {
        thread_local std::array<char, kProbe> probe;
        const gssize got = g_pollable_input_stream_read_nonblocking(stream, probe.data(), std::min(kProbe, room), nullptr, error);
        if (got > 0) {
            grow(body, body.size() + static_cast<gsize>(got), static_cast<gsize>(got) == kProbe);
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

namespace {

// Takes what the stream holds without blocking, at most a slice a turn of the loop, and goes on
// asynchronously for the rest. The engine's body stream has the bytes in memory, so a small request
// is complete here without any further turn.
void pump(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->body.get();
    if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
        read_next(std::move(read));
        return;
    }
    for (gsize taken = 0; taken < kTurnSlice;) {
        GErrorPtr error;
        const gssize got = read_available(G_POLLABLE_INPUT_STREAM(stream), read->http.body, error.out());
        if (got < 0) {
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) break;
            read->respond(plain_answer(500, std::string("cannot read the request body: ") + error.message()));
            return;
        }
        if (got == 0) {
            deliver(std::move(read));
            return;
        }
        if (read->http.body.size() > kMaxRequestBody) {
            read->respond(too_large_answer());
            return;
        }
        taken += static_cast<gsize>(got);
    }
    read_next(std::move(read));
}

// The body's length when the stream can tell it without reading (the engine hands over a memory
// stream), so an oversized body is refused at once and the buffer is sized once.
std::optional<goffset> known_length(GInputStream* stream) {
    if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return std::nullopt;
    GSeekable* seekable = G_SEEKABLE(stream);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr)) return std::nullopt;
    return end - start;
}

webview::HttpRequest request_head(WebKitURISchemeRequest* request) {
    webview::HttpRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.url = webkit_uri_scheme_request_get_uri(request);
    out.headers.reserve(16);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                static_cast<webview::HttpHeaders*>(data)->emplace_back(name, value);
            },
            &out.headers);
    }
    return out;
}

// The body is read in slices on the main loop, so a large upload never stalls the window; the
// request is handed on once it is complete.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto read = std::make_unique<BodyRead>();
    read->router = *static_cast<const std::shared_ptr<const Router>*>(data);
    read->respond = responder_for(hold(request));
    read->local = webkit_uri_scheme_request_get_scheme(request) == std::string_view(webview::kLocalScheme);
    read->http = request_head(request);
    // Looked up now: the view may go away while the body is read, which the weak reference then tells.
    if (WebKitWebView* engine_view = webkit_uri_scheme_request_get_web_view(request)) {
        read->view = read->router->lookup(engine_view);
    }
    read->body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!read->body) {
        deliver(std::move(read));
        return;
    }
    if (const auto length = known_length(read->body.get())) {
        if (*length > static_cast<goffset>(kMaxRequestBody)) {
            read->respond(too_large_answer());
            return;
        }
        // Room for the one byte read past the end, so the buffer is never grown again.
        read->http.body.reserve(static_cast<gsize>(*length) + 1);
    } else {
        // Of unknown length: a small first read, as most bodies are small.
        read->http.body.reserve(kFirstRead);
    }
    pump(std::move(read));
}

}  // namespace

std::string local_origin() {
    return webview::scheme_origin(webview::kLocalScheme, webview::SchemeUrlForm::custom_scheme, false);
}

void register_schemes(WebKitWebContext* context, const config::Config& config,
                      std::shared_ptr<webview::BridgeEndpoint> bridge, ViewLookup lookup) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (std::string_view name : {webview::kLocalScheme, webview::kBridgeScheme}) {
        const std::string scheme(name);
        // Reads in flight keep the router alive past the context.
        auto* router = new std::shared_ptr<const Router>(std::make_shared<const Router>(Router{&config, bridge, lookup}));
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, router, [](gpointer data) {
            delete static_cast<std::shared_ptr<const Router>*>(data);
        });
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
}

}  // namespace cvn::platform::linux_backend
