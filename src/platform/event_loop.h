#pragma once
// The one event loop of the process, owned by the main thread.

#include <functional>
#include <memory>

#include "base/error.h"
#include "platform/web_view_setup.h"
#include "platform/window.h"

namespace cvn::config {
struct WindowConfig;
class Config;
}  // namespace cvn::config

namespace cvn::platform {

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Connects to the desktop (the display). The application's services start before this, so
    // that a second launch hands over to the first without paying for it.
    virtual Result<void> open() { return {}; }
    // Runs until an exit request; `on_ready` runs once, on the first idle after the loop starts.
    // Returns the exit code of the request that ended the loop.
    virtual int run(std::function<void()> on_ready) = 0;
    // Asks the running loop to end with `code`. False when there is no running loop to deliver it to.
    virtual bool request_exit(int code) = 0;
    // Creates a window and the web view it hosts, with what the web view needs from the application:
    // the document-start scripts, the bridge, the navigation and drag-and-drop hooks.
    virtual Result<std::unique_ptr<Window>> create_window(const config::Config& config,
                                                          const config::WindowConfig& window,
                                                          platform::WebViewSetup setup,
                                                          WindowEventHandler on_event) = 0;
};

}  // namespace cvn::platform
