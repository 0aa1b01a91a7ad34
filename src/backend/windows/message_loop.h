#pragma once
// The Win32 message loop of the main thread and the one route to it: tasks from any thread are
// queued and a hidden message-only window of the main thread is told to run them.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/event_loop.h"

namespace cvn::backend::windows {

class MessageLoop final : public platform::EventLoop {
public:
    // Main thread: COM (single-threaded apartment), the common controls, per-monitor DPI, and the
    // task window. Called once; the calling thread is the main thread from then on.
    static Result<std::unique_ptr<platform::EventLoop>> create();

    int run(std::function<void()> on_ready) override;
    bool request_exit(int code) override;
    Result<std::unique_ptr<platform::Window>> create_window(const config::Config& config,
                                                            const config::WindowConfig& window,
                                                            platform::WebViewSetup setup,
                                                            platform::WindowEventHandler on_event) override;

private:
    MessageLoop() = default;
    bool running_ = false;
    int exit_code_ = 0;
};

// Safe from any thread: runs `task` on the main thread, at once when called there.
void post_to_main(std::function<void()> task);
// Safe from any thread: runs `task` from the main loop, after what is queued already, never at once.
void post_to_main_later(std::function<void()> task);
// Main thread: runs `task` from the loop once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);
// Safe from any thread.
bool on_main_thread();

}  // namespace cvn::backend::windows
