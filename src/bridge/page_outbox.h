#pragma once
// Scripts on their way to the pages of web views, from any thread, in the order they were sent.
// Every evaluation makes the engine compile a script, which costs far more than a message in it,
// so the main thread takes whatever gathered in one task and runs each document's share as one
// script. One outbox serves every page handle of a bridge: what goes to one document arrives in
// the order it was sent, whoever sent it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/invocation.h"

namespace cvn::platform {
class WebView;
}

namespace cvn::bridge {

// Several scripts as one, one statement each in order; a single one as it is. A try around each
// would cost the engine more than the evaluations it saves, and none is needed: nothing the native
// side sends lets a page's exception out (the page's channel and event dispatch catch their
// handlers'), and the scripts of one document run together only with that document's own.
std::string joined_script(std::vector<std::string> scripts);

// Made with std::make_shared: a task on its way holds the outbox.
class PageOutbox : public std::enable_shared_from_this<PageOutbox> {
public:
    // `route` runs a task on the main thread from its loop; for the batching to reach sends made
    // on the main thread itself, it does not run it at once there.
    explicit PageOutbox(MainThreadRoute route) : route_(std::move(route)) {}
    PageOutbox(const PageOutbox&) = delete;
    PageOutbox& operator=(const PageOutbox&) = delete;

    // Safe from any thread.
    void send(const PageHandle& page, std::string script, GoneHandler if_gone);

private:
    struct Entry {
        std::weak_ptr<platform::WebView> view;
        std::uint64_t document;
        bool top_frame;
        std::string script;
        GoneHandler if_gone;
    };
    void flush();

    MainThreadRoute route_;
    std::mutex mutex_;
    std::vector<Entry> pending_;
    bool posted_ = false;  // a task that takes them is on its way
};

}  // namespace cvn::bridge
