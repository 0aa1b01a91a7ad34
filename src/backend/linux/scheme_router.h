#pragma once
// The web view's two custom schemes on one engine context: `cvn` (local assets) and `ipc` (the
// bridge). Requests are answered asynchronously; the answer may come from any thread and is handed
// to the engine on the main thread.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "backend/linux/glib_ptr.h"
#include "backend/linux/request_body.h"
#include "platform/bridge_endpoint.h"
#include "webview/body_budget.h"

namespace cvn::config {
class Config;
}

namespace cvn::backend::linux {

// Finds the application's web view object behind an engine view; empty for views the application
// did not make (popups).
using ViewLookup = std::function<std::weak_ptr<platform::WebView>(WebKitWebView*)>;

// What one scheme's requests go to. Reads in flight keep it alive past the context.
struct SchemeRouter {
    const config::Config* config;
    bool local;  // the local-asset scheme, else the bridge's
    std::shared_ptr<platform::BridgeEndpoint> bridge;
    ViewLookup lookup;
    webview::BodyBudget budget;  // shared by the context's schemes
    std::size_t max_body = kMaxRequestBody;
};

// Answers one request from its head, the stream of its body (null for none) and its view. The body
// is read only once everything the head can tell has passed, and never for a local asset. Main thread.
void route_request(const std::shared_ptr<const SchemeRouter>& router, platform::HttpRequest head,
                   GObjectPtr<GInputStream> body, std::weak_ptr<platform::WebView> view, platform::Responder respond);

// Registers both schemes on `context` (secure and CORS-enabled). The configuration must outlive
// the context; `bridge` is kept by the context.
void register_schemes(WebKitWebContext* context, const config::Config& config,
                      std::shared_ptr<platform::BridgeEndpoint> bridge, ViewLookup lookup);

// The origin pages see for the local-asset scheme on this engine.
std::string local_origin();

}  // namespace cvn::backend::linux
