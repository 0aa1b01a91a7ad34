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

// What the bridge made of a request's head.
enum class HeadOutcome {
    done,       // answered, or kept for good without an answer: nothing of the body is read
    read_body,  // the head passed: read the body, then hand the whole request to on_request
};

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
    // tells whether one follows. Every check that needs no body is made here; `respond` is copied
    // when the request is answered or kept.
    virtual HeadOutcome on_request_head(const HttpRequest& head, PendingBody body,
                                        const std::weak_ptr<WebView>& view, const Responder& respond) = 0;
    // Called on the main thread with the whole request, whose head is checked again (the web view
    // may have gone while the body was read). `view` is empty once the web view is gone; `respond`
    // may be called later and from any thread.
    virtual void on_request(HttpRequest request, std::weak_ptr<WebView> view, Responder respond) = 0;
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
    HeadOutcome on_request_head(const HttpRequest& head, PendingBody body, const std::weak_ptr<WebView>& view,
                                const Responder& respond) override;
    void on_request(HttpRequest request, std::weak_ptr<WebView> view, Responder respond) override;
    void on_message(std::string text, MessageSource source, std::weak_ptr<WebView> view,
                    MessageReply reply) override;
};

}  // namespace cvn::platform
