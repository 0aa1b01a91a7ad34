#pragma once
// The one place where the web view hands page traffic to the bridge: requests to the `ipc`
// scheme and texts posted through the message-port shim.

#include <memory>
#include <string>

#include "webview/http_exchange.h"

namespace cvn::platform {
class WebView;
}

namespace cvn::webview {

inline constexpr std::string_view kBridgeScheme = "ipc";
inline constexpr std::string_view kBridgeUnavailableText = "the command bridge is not available";

class BridgeEndpoint {
public:
    virtual ~BridgeEndpoint() = default;
    // Called on the main thread. `view` is empty once the web view is gone; `respond` may be
    // called later and from any thread.
    virtual void on_request(HttpRequest request, std::weak_ptr<platform::WebView> view, Responder respond) = 0;
    // A text posted by a document, with the URL of the frame that posted it (attached by the
    // engine side, never taken from the page). Main thread.
    virtual void on_message(std::string text, std::string source_url, std::weak_ptr<platform::WebView> view) = 0;
};

// Stands in until the bridge exists: every request gets a plain error, messages are dropped.
class UnavailableBridge final : public BridgeEndpoint {
public:
    void on_request(HttpRequest request, std::weak_ptr<platform::WebView> view, Responder respond) override;
    void on_message(std::string text, std::string source_url, std::weak_ptr<platform::WebView> view) override;
};

}  // namespace cvn::webview
