#pragma once
// The application object: owns the configuration, the services, the hooks and the windows for the
// life of the process. Lives on the main thread.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/service.h"
#include "base/error.h"
#include "bridge/events.h"
#include "config/config.h"
#include "platform/backend.h"
#include "platform/bridge_endpoint.h"
#include "platform/download_handler.h"
#include "platform/event_loop.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "webview/document_scripts.h"

namespace cvn::app {

using SetupStep = std::function<Result<void>(Application&)>;
using WindowEventHook = std::function<void(Application&, platform::Window&, platform::WindowEvent&)>;

class Application {
public:
    Application(platform::Backend& backend, config::Config config, std::unique_ptr<platform::EventLoop> loop,
                std::vector<std::unique_ptr<Service>> services, SetupStep setup, WindowEventHook window_hook);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const config::Config& config() const { return config_; }
    platform::EventLoop& loop() { return *loop_; }
    platform::Backend& backend() { return backend_; }

    // Initialises the services in registration order.
    Result<void> initialise_services();

    // Runs the event loop; on ready creates the configured windows, then runs the setup step.
    // Returns the exit code after the exit clean-up.
    int run();

    // Asks the loop to end with `code`; when it cannot be delivered, cleans up and ends the process now.
    void exit(int code);
    // Runs the exit clean-up and ends the process with `code` at once.
    [[noreturn]] void exit_now(int code);

    platform::Window* window(std::string_view label);
    const std::vector<std::unique_ptr<Service>>& services() const { return services_; }

    // The page bridge every web view talks to, its parts of the document-start scripts, and the
    // event system that tells the pages what their windows report. Set once before run(); without
    // a bridge the web views get a stand-in that refuses every request, without events no page
    // hears of its window.
    void set_bridge(std::shared_ptr<platform::BridgeEndpoint> bridge, platform::BridgeScripts scripts,
                    std::shared_ptr<const bridge::EventSystem> events = {}) {
        bridge_ = std::move(bridge);
        bridge_scripts_ = std::move(scripts);
        events_ = std::move(events);
    }
    const std::shared_ptr<platform::BridgeEndpoint>& bridge() const { return bridge_; }
    const platform::BridgeScripts& bridge_scripts() const { return bridge_scripts_; }
    // Where the web views report the downloads their pages start; set before run(). Without it every
    // download is cancelled.
    void set_downloads(std::shared_ptr<platform::DownloadHandler> downloads) { downloads_ = std::move(downloads); }

    // Things that must live as long as the application (guard records).
    void keep(std::shared_ptr<void> resource) { kept_.push_back(std::move(resource)); }
    // The application's tray icons, kept until the exit clean-up.
    void add_tray_icon(std::unique_ptr<platform::TrayIcon> icon) { tray_icons_.push_back(std::move(icon)); }
    // Whether the user has a tray icon of the program to come back through.
    bool tray_shown() const;

private:
    void on_ready();
    void cleanup();
    // Every window event, the drags over its web view among them: first to the pages as a built-in
    // event, then to the window-event hook. `window` is null while the window is being made.
    void on_window_event(std::string_view label, platform::Window* window, platform::WindowEvent& event);

    platform::Backend& backend_;
    config::Config config_;
    std::unique_ptr<platform::EventLoop> loop_;
    std::vector<std::unique_ptr<Service>> services_;
    SetupStep setup_;
    WindowEventHook window_hook_;
    std::vector<std::unique_ptr<platform::Window>> windows_;
    std::vector<std::shared_ptr<void>> kept_;
    std::vector<std::unique_ptr<platform::TrayIcon>> tray_icons_;
    std::shared_ptr<platform::BridgeEndpoint> bridge_;
    platform::BridgeScripts bridge_scripts_;
    std::shared_ptr<const bridge::EventSystem> events_;
    std::shared_ptr<platform::DownloadHandler> downloads_;
    bool cleaned_up_ = false;
};

class Builder {
public:
    explicit Builder(platform::Backend& backend) : backend_(backend) {}
    Builder& service(std::unique_ptr<Service> service);
    Builder& setup(SetupStep step);
    Builder& on_window_event(WindowEventHook hook);

    // Creates the event loop and initialises the services in registration order.
    Result<std::unique_ptr<Application>> build(config::Config config);

private:
    platform::Backend& backend_;
    std::vector<std::unique_ptr<Service>> services_;
    SetupStep setup_;
    WindowEventHook window_hook_;
};

}  // namespace cvn::app
