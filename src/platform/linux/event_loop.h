#pragma once

#include "platform/event_loop.h"

namespace cvn::platform::linux_backend {

// The GTK main loop on the main thread. "Ready" is the first idle after the loop starts.
class GtkEventLoop final : public EventLoop {
public:
    static Result<std::unique_ptr<EventLoop>> create();

    int run(std::function<void()> on_ready) override;
    bool request_exit(int code) override;
    void post_to_main(std::function<void()> task) override;  // safe from any thread
    Result<std::unique_ptr<Window>> create_window(const config::Config& config, const config::WindowConfig& window,
                                                  webview::WebViewSetup setup, WindowEventHandler on_event) override;

private:
    GtkEventLoop() = default;
    int exit_code_ = 0;
};

}  // namespace cvn::platform::linux_backend
