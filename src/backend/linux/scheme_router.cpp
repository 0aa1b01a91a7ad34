/*
 * Answers the requests pages make on the two custom schemes. The engine calls on_request, which
 * puts the request in a shared Pending and hands its head, body stream and view to route_request.
 * That answers local requests itself and passes the others to the bridge, whose returned taker
 * gets the head once the body is in. Answers return through a Responder that posts them to the
 * main thread, where the first one wins. When the last share of the Pending goes, release is
 * posted there too and fails a request still unanswered.
 */
#include "backend/linux/scheme_router.h"

#include <atomic>
#include <string>
#include <utility>

#include "backend/linux/callback_guard.h"
#include "backend/linux/main_thread.h"
#include "config/config.h"
#include "webview/local_scheme.h"

namespace cvn::backend::linux {
namespace {

// One request waiting for its answer. The engine's request object is only touched on the main
// thread: answers and the final release are both posted there.
struct Pending {
    // A reference of its own, as the answer may come long after on_request has returned.
    GObjectPtr<WebKitURISchemeRequest> request;
    // exchange returns the old value, so only the first of several answers, or the release, sees
    // false and finishes the request.
    std::atomic<bool> answered{false};
};

// g_bytes_new copies the body and the stream holds the bytes, so `answer` need not outlive this
// call.
void finish(WebKitURISchemeRequest* request, const platform::HttpResponse& answer) {
    const auto bytes = GBytesPtr::adopt(g_bytes_new(answer.body.data(), answer.body.size()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        // Appended rather than replaced, so a name that occurs twice is sent twice.
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A posted answer holds a share of the Pending until it has run, so the release cannot overtake
// one.
void release(Pending* p) {
    // A request nobody answered would keep the page waiting for ever.
    if (!p->answered.exchange(true)) {
        const GUniquePtr<GError> error(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the request was not answered"));
        webkit_uri_scheme_request_finish_error(p->request.get(), error.get());
    }
    delete p;
}

// The last share may be dropped on any thread, so the deleter only posts the release instead of
// deleting there.
std::shared_ptr<Pending> hold(WebKitURISchemeRequest* request) {
    auto* pending = new Pending{GObjectPtr<WebKitURISchemeRequest>::retain(request)};
    return std::shared_ptr<Pending>(pending, [](Pending* p) { post_to_main([p] { release(p); }); });
}

// Every copy of the responder shares one Pending; calling it again, or from several threads, is
// harmless as later answers are dropped.
platform::Responder responder_for(std::shared_ptr<Pending> pending) {
    return [pending](platform::HttpResponse answer) {
        post_to_main([pending, answer = std::move(answer)] {
            if (pending->answered.exchange(true)) return;  // answered once only
            finish(pending->request.get(), answer);
        });
    };
}

// The body stays empty here; route_request fills it in once it has been read.
platform::HttpRequest request_head(WebKitURISchemeRequest* request) {
    platform::HttpRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.url = webkit_uri_scheme_request_get_uri(request);
    out.headers.reserve(16);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                static_cast<platform::HttpHeaders*>(data)->emplace_back(name, value);
            },
            &out.headers);
    }
    return out;
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    // The pointer register_schemes allocated for this scheme, borrowed for the call; a read that
    // outlives the call captures its own copy.
    const auto& router = *static_cast<const std::shared_ptr<const SchemeRouter>*>(data);
    guarded("a custom scheme request", [&] {
        // Held first: should routing throw, letting go of the responder answers with an error.
        auto respond = responder_for(hold(request));
        // Looked up now: the view may go away while the body is read, which the weak reference then tells.
        std::weak_ptr<platform::WebView> view;
        if (WebKitWebView* engine_view = webkit_uri_scheme_request_get_web_view(request)) {
            view = router->lookup(engine_view);
        }
        route_request(router, request_head(request),
                      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request)),
                      std::move(view), std::move(respond));
    });
}

}  // namespace

// For a stream of unknown length known_length gives nullopt, which compares unequal to 0, so it
// counts as unread; a memory stream with 0 bytes left counts as none.
void route_request(const std::shared_ptr<const SchemeRouter>& router, platform::HttpRequest head,
                   GObjectPtr<GInputStream> body, std::weak_ptr<platform::WebView> view, platform::Responder respond) {
    // A stream that tells it is empty carries no body; any other carries one.
    const auto pending =
        body && known_length(body.get()) != 0 ? platform::PendingBody::unread : platform::PendingBody::none;
    if (router->local) {
        respond(pending == platform::PendingBody::none
                    ? webview::local_asset_response(*router->config, head, local_origin())
                    : webview::local_body_refusal(local_origin()));
        return;
    }
    platform::BodyTaker take = router->bridge->on_request_head(head, pending, view, respond);
    // With no taker the request goes no further here and its body stays unread. The bridge was
    // given `respond`; if nobody uses it, release ends the request with an error.
    if (!take) return;
    if (pending == platform::PendingBody::none) {
        take(std::move(head));
        return;
    }
    // Claimed only now, so requests turned away on their head never count against the view's
    // share.
    auto claim = router->budget.claim(view);
    // The router keeps the bridge that `take` belongs to while the body is read.
    read_body(std::move(body), router->max_body, std::move(claim),
              [router, head = std::move(head), take = std::move(take),
               respond = std::move(respond)](BodyOutcome outcome) mutable {
                  // A refused or failed read (413, 503 or 500) is answered directly and the taker
                  // is never called.
                  if (!outcome) {
                      respond(std::move(outcome.error()));
                      return;
                  }
                  head.body = std::move(*outcome);
                  take(std::move(head));
              });
}

std::string local_origin() {
    return webview::scheme_origin(webview::kLocalScheme, webview::SchemeUrlForm::custom_scheme, false);
}

void register_schemes(WebKitWebContext* context, const config::Config& config,
                      std::shared_ptr<platform::BridgeEndpoint> bridge, ViewLookup lookup) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Made once outside the loop, so the limit of 256 MiB per web view spans both schemes instead
    // of applying to each.
    const webview::BodyBudget budget(kMaxBodiesInFlight);
    for (std::string_view name : {webview::kLocalScheme, platform::kBridgeScheme}) {
        // A string_view need not end in a null, which the C calls below rely on.
        const std::string scheme(name);
        // The engine's user data is a heap-held shared pointer. The destroy callback deletes just
        // that share, so a router still used by a read lives on until the read ends.
        auto* router = new std::shared_ptr<const SchemeRouter>(std::make_shared<const SchemeRouter>(
            SchemeRouter{&config, name == webview::kLocalScheme, bridge, lookup, budget, kMaxRequestBody}));
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, router, [](gpointer data) {
            delete static_cast<std::shared_ptr<const SchemeRouter>*>(data);
        });
        // Secure keeps https pages from having these requests blocked as mixed content;
        // CORS-enabled lets pages of other origins make cross-origin requests to the scheme.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
}

}  // namespace cvn::backend::linux
