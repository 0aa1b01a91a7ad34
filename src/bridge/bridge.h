#pragma once
// The native half of the page bridge: takes requests from both transports, checks them, lets the
// request gate decide, runs the command and sends its answer back the way the request came.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/builtin_plugins.h"
#include "bridge/channel_store.h"
#include "bridge/events.h"
#include "bridge/invocation.h"
#include "bridge/plugin.h"
#include "bridge/request_gate.h"
#include "config/capability.h"
#include "platform/backend.h"
#include "platform/bridge_endpoint.h"
#include "webview/document_scripts.h"

namespace cvn::bridge {

// What the bridge needs from the application around it.
// Answers find their own way to the main thread: the responder and the message reply take them.
struct BridgeHost {
    // The application's plugins, besides the bridge's own; they outlive the bridge.
    std::vector<const Plugin*> plugins;
    // Writes one diagnostic line (standard error in the program).
    std::function<void(std::string_view line)> diagnostic;
    // How later messages to a page reach the main thread: from its loop, never at once, so that
    // what one turn of the loop sends to a page goes to it together.
    MainThreadRoute post_to_main;
    // The system's path syntax, which the path plugin's script publishes.
    platform::PathSyntax paths;
    // Draws the identifiers of stored channel data, which a page must not guess; without it, large
    // channel messages are written into their scripts.
    RandomSource fill_random = {};
    // How the engine shows the local schemes to pages, which tells a local page by its origin.
    platform::SchemeUrlForm scheme_urls = platform::SchemeUrlForm::custom_scheme;
};

class PageOutbox;

class Bridge final : public platform::BridgeEndpoint {
public:
    Bridge(const config::CapabilityTables& tables, std::string invoke_key, BridgeHost host);

    // Main thread, all three.
    platform::HeadOutcome on_request_head(const platform::HttpRequest& head, platform::PendingBody body,
                                         const std::weak_ptr<platform::WebView>& view,
                                         const platform::Responder& respond) override;
    void on_request(platform::HttpRequest request, std::weak_ptr<platform::WebView> view,
                    platform::Responder respond) override;
    void on_message(std::string text, platform::MessageSource source, std::weak_ptr<platform::WebView> view,
                    platform::MessageReply reply) override;

    // The bytes wait in the channel store, for the fetch of that document's bridge world.
    std::optional<std::string> offer_dropped_files(std::vector<platform::DroppedFile> files, int x, int y,
                                                   const std::weak_ptr<platform::WebView>& view) override;

    // The bridge's parts of the document-start scripts; only the world script carries the key.
    platform::BridgeScripts scripts() const;
    // The event system the event plugin serves, for the native side's own events.
    const std::shared_ptr<EventSystem>& events() const { return builtins_.events(); }

private:
    using Deliver = std::function<void(InvokeResponse)>;
    void dispatch(InvokeRequest request, const std::shared_ptr<platform::WebView>& view, Deliver deliver);
    bool key_matches(std::string_view key) const;
    const std::string& page_url(const InvokeRequest& request, const platform::WebView& view);
    void hold_unanswered(platform::Responder respond, InvokeRequest request, const std::shared_ptr<platform::WebView>& view);

    std::string invoke_key_;
    BridgeHost host_;
    std::shared_ptr<PageOutbox> outbox_;
    std::shared_ptr<ChannelStore> channels_;
    BuiltinPlugins builtins_;
    PluginDirectory plugins_;
    RequestGate gate_;
    OriginClassifier origins_;
    // The web view's URL last asked about and its origin: a page asks again and again.
    std::string view_url_;
    std::string view_origin_;
    // Requests with a wrong key are never answered; their responders are held (a bounded number)
    // so the engine keeps them pending instead of failing them.
    std::deque<platform::Responder> unanswered_;
};

// The keyed half of the transport with `key` written in as a JSON string literal.
std::string world_script(std::string_view key);

// The schemes whose pages count as local.
inline constexpr std::string_view kLocalSchemes[] = {"cvn", "ipc"};
inline constexpr std::size_t kMaxUnanswered = 256;

}  // namespace cvn::bridge
