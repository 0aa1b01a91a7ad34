#pragma once

#include "platform/event_loop.h"

namespace cvn::backend::linux {

// The GTK main loop on the main thread. "Ready" is the first idle after the loop starts.
class GtkEventLoop final : public platform::EventLoop {
public:
    static Result<std::unique_ptr<platform::EventLoop>> create();

    Result<void> open() override;
    int run(std::function<void()> on_ready) override;
    bool request_exit(int code) override;
    Result<std::unique_ptr<platform::Window>> create_window(const config::Config& config,
                                                            const config::WindowConfig& window,
                                                            platform::WebViewSetup setup,
                                                            platform::WindowEventHandler on_event) override;

private:
    GtkEventLoop() = default;
    int exit_code_ = 0;
};

}  // namespace cvn::backend::linux
