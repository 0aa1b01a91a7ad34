#pragma once
// The baseline the bridge is measured against: a custom scheme whose handler answers every request
// at once, and a plain script-message handler answered by evaluating a script. Both live on the
// same engine context and web view as the bridge, so only the bridge's own work differs.

#include <webkit2/webkit2.h>

#include <cstddef>

namespace cvn::bench {

inline constexpr const char* kBareScheme = "bench";
inline constexpr const char* kBareMessageHandler = "benchEcho";

class BareTransport {
public:
    // Registers the scheme on the view's context and the handler on its content manager, both before
    // the page that uses them loads.
    explicit BareTransport(WebKitWebView* view);
    ~BareTransport();
    BareTransport(const BareTransport&) = delete;
    BareTransport& operator=(const BareTransport&) = delete;

    // Requests the scheme saw, and how many of them were CORS preflights.
    static std::size_t requests();
    static std::size_t preflights();

private:
    static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);

    WebKitWebView* view_;  // borrowed; outlives this object
    WebKitUserContentManager* content_;
};

}  // namespace cvn::bench
