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
#include "bridge/diagnostic_limit.h"
#include "bridge/events.h"
#include "bridge/invocation.h"
#include "bridge/payload_reads.h"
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
    // Where big payloads are read, one after another; without it the bridge starts a thread of its
    // own for them.
    OffMainRoute read_off_main = {};
    // Whether the engine gives the keyed half a script world of its own (platform::WebEngineFacts).
    bool own_world = true;
};

class PageOutbox;

// The lines written in full about requests dropped for their key; after them, only counts.
inline constexpr std::uint64_t kWrongKeyLinesShown = 5;
// How much of a page's text (a command, an origin) a diagnostic line quotes.
inline constexpr std::size_t kQuotedPrefix = 64;
// The largest posted message. It is read whole, where a scheme body comes in slices, and a payload
// of raw bytes takes about four characters a byte in it.
inline constexpr std::size_t kMaxMessage = std::size_t{64} * 1024 * 1024;
// The values a payload may make. Memory grows with them rather than with the text (about fifty
// bytes a value), so this bounds what a payload takes beyond its text to some fifty MiB.
inline constexpr std::size_t kMaxPayloadValues = std::size_t{1} << 20;
inline constexpr base::JsonLimits kPayloadLimits{.max_depth = 512, .max_values = kMaxPayloadValues};
// Told to the page for a message over kMaxMessage.
std::string message_too_large_text();

class Bridge final : public platform::BridgeEndpoint {
public:
    Bridge(const config::CapabilityTables& tables, std::string invoke_key, BridgeHost host);

    // Main thread, both.
    platform::BodyTaker on_request_head(const platform::HttpRequest& head, platform::PendingBody body,
                                        const std::weak_ptr<platform::WebView>& view,
                                        const platform::Responder& respond) override;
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
    // A request the gate let through, and the document it came from.
    struct Admitted {
        PluginDispatch target;
        std::uint64_t document = 0;
    };
    // The request's key, told on standard error (within bounds) when it is not this process's.
    bool key_admits(const InvokeRequest& request);
    // The origin and the gate: where the request may go, or nothing once `resolver` has its refusal.
    std::optional<Admitted> admit(const InvokeRequest& request, platform::WebView& view, Resolver& resolver);
    void run(InvokeRequest request, Admitted admitted, const std::shared_ptr<platform::WebView>& view,
             Resolver resolver);
    bool key_matches(std::string_view key) const;
    bool ends_with_key(std::string_view text) const;
    const std::string& page_url(const InvokeRequest& request, const platform::WebView& view);
    void hold_unanswered(const platform::Responder& respond);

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
    // Any frame can send requests with a wrong key, as fast as it likes.
    DiagnosticLimit wrong_key_lines_{kWrongKeyLinesShown};
    // Joined before the reads it serves go: what it runs holds nothing of the bridge.
    std::unique_ptr<ReadThread> read_thread_;
    PayloadReads reads_;
};

// The keyed half of the transport with `key` written in as a JSON string literal, sending to the
// bridge's scheme as the engine writes its URLs.
std::string world_script(std::string_view key, platform::SchemeUrlForm form);
// The keyed half for an engine without such a world, written in front of the page's half.
std::string main_world_script(std::string_view key, platform::SchemeUrlForm form);
// The callback registry and invoke, making custom schemes' URLs as the engine writes them.
std::string core_script(platform::SchemeUrlForm form);

// The schemes whose pages count as local.
inline constexpr std::string_view kLocalSchemes[] = {"cvn", "ipc"};
inline constexpr std::size_t kMaxUnanswered = 256;

}  // namespace cvn::bridge
