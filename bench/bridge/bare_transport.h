#pragma once
// The baseline the bridge is measured against: a custom scheme whose handler answers every request
// at once, and plain script-message handlers answered by evaluating a script, by calling a fixed
// function or by the message's own reply. All live on the same engine context and web view as the
// bridge, so only the bridge's own work differs.

#include <webkit2/webkit2.h>

#include <cstddef>

namespace cvn::bench {

inline constexpr const char* kBareScheme = "bench";
inline constexpr const char* kBareMessageHandler = "benchEcho";
// Answers each message with its own reply.
inline constexpr const char* kBareReplyHandler = "benchEchoReply";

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
    static gboolean on_message_with_reply(WebKitUserContentManager* manager, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer self);

    WebKitWebView* view_;  // borrowed; outlives this object
    WebKitUserContentManager* content_;
};

}  // namespace cvn::bench
