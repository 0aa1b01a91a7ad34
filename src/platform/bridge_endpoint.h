#pragma once
// The one place where the web view hands page traffic to the bridge: requests to the `ipc`
// scheme, texts posted through the message-port shim, and the files dropped on a page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dropped_file.h"
#include "platform/http_exchange.h"

namespace cvn::platform {

class WebView;

inline constexpr std::string_view kBridgeScheme = "ipc";
inline constexpr std::string_view kBridgeUnavailableText = "the command bridge is not available";

// The rest of a request that its head let through: takes the request back with its body read,
// once, on the main thread. Empty when the head answered the request, or kept it for good without
// an answer: then nothing of the body is read.
using BodyTaker = std::function<void(HttpRequest request)>;

// Where a posted text comes from, as the engine side attached it (never taken from the page): the
// origin of the frame's document ("null" when it is opaque) and its URL.
struct MessageSource {
    std::string origin;
    std::string url;
    bool top_frame = false;  // the page's top document rather than a frame inside it
};

// Answers a posted text once, in the document that posted it; never called for a text that gets no
// answer. Safe to call from any thread.
using MessageReply = std::function<void(std::string)>;

class BridgeEndpoint {
public:
    virtual ~BridgeEndpoint() = default;
    // Main thread, before anything of the body is read: `head` is the request without it and `body`
    // tells whether one follows. Every check of the request is made here, the gate's included, so a
    // request that may not run is answered without a byte of its body read; the body of one that
    // may is handed, with its head, to what this returns (the web view may have gone by then).
    // `respond` is copied when the request is answered or kept, and may be called later and from
    // any thread.
    virtual BodyTaker on_request_head(const HttpRequest& head, PendingBody body, const std::weak_ptr<WebView>& view,
                                      const Responder& respond) = 0;
    // A request whose body is in hand: its head, then, if that lets it through, its body. Main thread.
    void on_request(HttpRequest request, std::weak_ptr<WebView> view, const Responder& respond);
    // A text posted by a document of `view`. Main thread.
    virtual void on_message(std::string text, MessageSource source, std::weak_ptr<WebView> view,
                            MessageReply reply) = 0;
    // Main thread: files dropped on the top document `view` shows, at (x, y) in the document's
    // pixels. Holds their bytes for that document alone and returns the script that hands them to
    // it, to run in the bridge's own script world of that document; nothing when it cannot be done.
    virtual std::optional<std::string> offer_dropped_files(std::vector<DroppedFile> /*files*/, int /*x*/, int /*y*/,
                                                           const std::weak_ptr<WebView>& /*view*/) {
        return std::nullopt;
    }
};

// Stands in until the bridge exists: every request gets a plain error from its head, messages are
// dropped.
class UnavailableBridge final : public BridgeEndpoint {
public:
    BodyTaker on_request_head(const HttpRequest& head, PendingBody body, const std::weak_ptr<WebView>& view,
                              const Responder& respond) override;
    void on_message(std::string text, MessageSource source, std::weak_ptr<WebView> view, MessageReply reply) override;
};

}  // namespace cvn::platform
