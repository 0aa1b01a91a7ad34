#pragma once
// The web view's two custom schemes on one engine context: `cvn` (local assets) and `ipc` (the
// bridge). Requests are answered asynchronously; the answer may come from any thread and is handed
// to the engine on the main thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <cstddef>
#include <memory>
#include <string>

#include "webview/bridge_endpoint.h"

namespace cvn::config {
class Config;
}

namespace cvn::platform::linux_backend {

// Request bodies above this are refused with 413 rather than held in memory.
inline constexpr std::size_t kMaxRequestBody = std::size_t{256} * 1024 * 1024;

// Reads what `stream` has, without blocking, onto the end of `body` (the engine hands request
// bodies over as such a stream). Returns the number of bytes read, 0 at the end, or -1 with `error`
// set (G_IO_ERROR_WOULD_BLOCK when nothing is there yet). Never reads more than one byte past
// kMaxRequestBody, which is enough to tell a body that is too large.
gssize read_available(GPollableInputStream* stream, std::string& body, GError** error);

// Finds the application's web view object behind an engine view; empty for views the application
// did not make (popups).
using ViewLookup = std::function<std::weak_ptr<platform::WebView>(WebKitWebView*)>;

// Registers both schemes on `context` (secure and CORS-enabled). The configuration must outlive
// the context; `bridge` is kept by the context.
void register_schemes(WebKitWebContext* context, const config::Config& config,
                      std::shared_ptr<webview::BridgeEndpoint> bridge, ViewLookup lookup);

// The origin pages see for the local-asset scheme on this engine.
std::string local_origin();

}  // namespace cvn::platform::linux_backend
