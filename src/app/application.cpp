/*
 * Carries an application from start-up to exit on one event loop. The builder gathers services and
 * hooks, then creates the loop, initialises the services and opens the loop. Running it calls back
 * once ready, which creates the configured windows and then runs the setup step. Window events go
 * to the pages first and the hook second. Normal return, immediate exit and destruction all end in
 * the same clean-up, which takes effect once.
 */
#include "app/application.h"

#include <cstdlib>

#include "app/fatal.h"
#include "bridge/builtin_events.h"
#include "webview/document_scripts.h"

namespace cvn::app {

Application::Application(platform::Backend& backend, config::Config config, std::unique_ptr<platform::EventLoop> loop,
                         std::vector<std::unique_ptr<Service>> services, SetupStep setup, WindowEventHook window_hook)
    : backend_(backend),
      config_(std::move(config)),
      loop_(std::move(loop)),
      services_(std::move(services)),
      setup_(std::move(setup)),
      window_hook_(std::move(window_hook)) {}

// Covers an application that never ran, such as one dropped by a failed build; after run() it does
// nothing more.
Application::~Application() { cleanup(); }

// Stops at the first failure. Clean-up still releases every service, so release() must cope with
// one whose initialise() failed or was not reached.
Result<void> Application::initialise_services() {
    for (auto& service : services_) {
        if (auto ok = service->initialise(*this); !ok) return ok;
    }
    return {};
}

int Application::run() {
    const int code = loop_->run([this] { on_ready(); });
    cleanup();
    return code;
}

void Application::on_ready() {
    for (const config::WindowConfig& window_config : config_.windows) {
        if (!window_config.create) continue;
        platform::WebViewSetup hooks;
        // Assigns the whole script set, so it must come before the bridge and service parts are
        // filled in below.
        hooks.scripts = webview::script_sources(config_, window_config);
        hooks.scripts.bridge = bridge_scripts_;
        for (const auto& service : services_) hooks.scripts.service_scripts.push_back(service->page_script());
        hooks.bridge = bridge_;  // the web view stands in a plain-error bridge when there is none
        hooks.downloads = downloads_;
        hooks.open_outside = [this](std::string_view url) {
            // The first service to return true ends the search, so registration order decides who
            // gets the URL.
            for (const auto& service : services_) {
                if (service->open_outside(url)) return true;
            }
            return false;
        };
        // Looks the window up by label at each drag, since it does not exist yet here. Until it is
        // in windows_ the lookup gives null and the hook is skipped.
        hooks.on_drag_drop = [this, label = window_config.label](const platform::DragDropEvent& drag) {
            platform::WindowEvent event(platform::WindowEventKind::drag_drop, drag);
            on_window_event(label, window(label), event);
        };
        auto window = loop_->create_window(config_, window_config, std::move(hooks),
                                           [this](platform::Window& target, platform::WindowEvent& event) {
                                               on_window_event(target.label(), &target, event);
                                           });
        if (!window) fatal(std::string(kSetupFailedMessage) + window.error().message);
        windows_.push_back(std::move(*window));
        if (events_) {
            bridge::emit_builtin(*events_, bridge::window_created(window_config.label));
            bridge::emit_builtin(*events_, bridge::webview_created(window_config.label));
        }
    }
    // Runs after the window loop, so the step can find each created window by label.
    if (setup_) {
        if (auto ok = setup_(*this); !ok) {
            fatal(std::string(kSetupFailedMessage) + std::string(kSetupHookPrefix) + ok.error().message);
        }
    }
}

void Application::on_window_event(std::string_view label, platform::Window* window, platform::WindowEvent& event) {
    // Before the hook, which may hide the window or end the program on a close request. Each
    // window hosts one web view of its own label.
    if (events_) bridge::emit_builtin(*events_, label, label, event);
    if (window_hook_ && window != nullptr) window_hook_(*this, *window, event);
}

void Application::exit(int code) {
    if (!loop_->request_exit(code)) exit_now(code);
}

// std::exit does not destroy local objects, so a locally owned application would miss its clean-up
// without this call.
void Application::exit_now(int code) {
    cleanup();
    std::exit(code);
}

void Application::cleanup() {
    if (cleaned_up_) return;
    // Set before anything is released, so a release that leads back here returns at once.
    cleaned_up_ = true;
    for (auto& window : windows_) window->release();
    // Reverse of registration: services A, B, C are released C, B, A, so a later one can still use
    // an earlier one.
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) (*it)->release();
    tray_icons_.clear();
    kept_.clear();
}

bool Application::tray_shown() const {
    for (const auto& icon : tray_icons_) {
        if (icon->shown()) return true;
    }
    return false;
}

platform::Window* Application::window(std::string_view label) {
    for (auto& window : windows_) {
        if (window->label() == label) return window.get();
    }
    return nullptr;
}

Builder& Builder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}

Builder& Builder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
    window_hook_ = std::move(hook);
    return *this;
}

// Moves the services and hooks out, so a builder is good for one application.
Result<std::unique_ptr<Application>> Builder::build(config::Config config) {
    auto loop = backend_.create_event_loop();
    if (!loop) return std::unexpected(loop.error());
    auto app = std::make_unique<Application>(backend_, std::move(config), std::move(*loop), std::move(services_),
                                             std::move(setup_), std::move(window_hook_));
    if (auto ok = app->initialise_services(); !ok) return std::unexpected(ok.error());
    if (auto ok = app->loop().open(); !ok) return std::unexpected(ok.error());
    return app;
}

}  // namespace cvn::app
