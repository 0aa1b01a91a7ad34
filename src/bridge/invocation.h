#pragma once
// One request that passed the gate, as its command sees it, and the document it came from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/invoke_request.h"
#include "bridge/request_gate.h"

namespace cvn::platform {
class WebView;
}

namespace cvn::bridge {

class ChannelStore;
class PageOutbox;

// Safe from any thread: runs the task on the main thread.
using MainThreadRoute = std::function<void(std::function<void()>)>;
// Runs, on the main thread, in place of a script whose document is gone; the sends that share one
// run it once a turn of the loop.
using GoneHandler = std::shared_ptr<const std::function<void()>>;

// The document that made a request: its web view, its origin, and the document load of that web
// view it belongs to. Messages sent through it reach that document and no other: once its web
// view has committed another document, or when the request came from a frame inside the page,
// they are dropped. Copies are cheap and may be kept and used from any thread. What is sent
// through the handles of one outbox reaches a document in the order it was sent.
class PageHandle {
public:
    PageHandle() = default;
    PageHandle(std::weak_ptr<platform::WebView> view, std::string origin, std::uint64_t document, bool top_frame,
               std::shared_ptr<PageOutbox> outbox, Transport transport = Transport::scheme)
        : view_(std::move(view)),
          origin_(std::move(origin)),
          document_(document),
          top_frame_(top_frame),
          transport_(transport),
          outbox_(std::move(outbox)) {}

    const std::weak_ptr<platform::WebView>& view() const { return view_; }
    const std::string& origin() const { return origin_; }
    std::uint64_t document() const { return document_; }
    bool top_frame() const { return top_frame_; }
    // How the request came. A document on postMessage may have no way to the scheme at all.
    Transport transport() const { return transport_; }

    // Runs `script` in the document, on the main thread, if it is still there; `if_gone` (when
    // given) runs there instead when it is not.
    void send(std::string script, GoneHandler if_gone = {}) const;
    // Main thread: whether `send` would reach the document now.
    bool reachable() const;
    // Whether both name the same document of the same web view, in the same frame.
    bool same_document(const PageHandle& other) const {
        return !view_.owner_before(other.view_) && !other.view_.owner_before(view_) && document_ == other.document_ &&
               top_frame_ == other.top_frame_;
    }

private:
    std::weak_ptr<platform::WebView> view_;
    std::string origin_;
    std::uint64_t document_ = 0;
    bool top_frame_ = false;
    Transport transport_ = Transport::scheme;
    std::shared_ptr<PageOutbox> outbox_;
};

struct Invocation {
    InvokeRequest request;
    std::string plugin;
    std::string command;  // without the plugin part
    std::string window_label;
    std::string webview_label;
    ResolvedEntries entries;  // the allowed entries that matched; point into the configuration
    PageHandle page;
    std::shared_ptr<ChannelStore> channels;  // where channel data too large for a script waits for its fetch
};

}  // namespace cvn::bridge
