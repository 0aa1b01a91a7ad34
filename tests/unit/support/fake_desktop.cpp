/*
 * Runs an application without a real desktop and writes what it asks for into one shared journal.
 * FakeDesktop builds the application around a loop that calls the ready callback, then the test's
 * body, and returns the last exit code it accepted. Windows, views and tray icons refer to the
 * desktop's journal and flags, so a test can change their behaviour while they exist.
 */
#include "fake_desktop.h"

#include "config/config.h"

namespace cvn::testing {

Result<void> FakeWebView::evaluate_script(std::string_view script) {
    journal_.push_back("evaluate " + label_ + " " + std::string(script));
    if (fail_) return fail("the page is gone");
    return {};
}

Result<void> FakeWindow::record(const std::string& operation) {
    // Written before the failure check, so the journal shows attempts, not successes.
    journal_.push_back(operation + " " + label_);
    if (failing_.contains(operation)) return fail(operation + " failed");
    return {};
}

Result<std::unique_ptr<platform::TrayIcon>> FakeTrayFacility::create_tray_icon(
    platform::TrayIconDescription description) {
    journal_.push_back("create tray " + description.id);
    if (failure) return std::unexpected(*failure);
    // The icon copies the id before the description is moved into `created`; the other order would
    // read a moved-from string.
    auto icon = std::make_unique<FakeTrayIcon>(description.id, journal_, shown);
    created = std::move(description);
    return std::unique_ptr<platform::TrayIcon>(std::move(icon));
}

config::Config test_config() {
    config::Config config;
    config.product_name = "corvinelle mail";
    config.identifier = "com.corvinelle.mail";
    config.windows.push_back(config::WindowConfig{});
    platform::RgbaImage icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)};
    // The cast wraps at 256, so byte 37 becomes 259 - 256 = 3. The varied bytes let a comparison
    // tell this icon from a blank one.
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) icon.pixels[i] = static_cast<std::uint8_t>(i * 7);
    config.default_window_icon = std::move(icon);
    return config;
}

class FakeDesktop::Loop final : public platform::EventLoop {
public:
    explicit Loop(FakeDesktop& desktop) : desktop_(desktop) {}

    int run(std::function<void()> on_ready) override {
        running_ = true;
        on_ready();
        if (body_) body_();
        running_ = false;
        return code_;
    }
    bool request_exit(int code) override {
        desktop_.journal.push_back("request_exit " + std::to_string(code));
        // A request outside run(), or one the test made undeliverable, is journalled but refused,
        // and the exit code stays as it was.
        if (!running_ || !desktop_.exit_deliverable) return false;
        code_ = code;
        return true;
    }
    Result<std::unique_ptr<platform::Window>> create_window(const config::Config&, const config::WindowConfig& window,
                                                            platform::WebViewSetup,
                                                            platform::WindowEventHandler) override {
        return std::make_unique<FakeWindow>(window.label, desktop_.journal, desktop_.failing, desktop_.has_view,
                                            desktop_.script_fails);
    }

    std::function<void()> body_;

private:
    FakeDesktop& desktop_;
    bool running_ = false;
    int code_ = 0;
};

FakeDesktop::FakeDesktop(config::Config config, app::SetupStep setup) {
    auto loop = std::make_unique<Loop>(*this);
    app_ = std::make_unique<app::Application>(backend, std::move(config), std::move(loop),
                                              std::vector<std::unique_ptr<app::Service>>{}, std::move(setup),
                                              app::WindowEventHook{});
}

// The application goes first, while the journal is still alive, because tray icons write to it
// from their destructors.
FakeDesktop::~FakeDesktop() { app_.reset(); }

int FakeDesktop::run(const std::function<void(app::Application&)>& body) {
    auto& loop = static_cast<Loop&>(app_->loop());
    // Holds `body` by reference, which is sound only because the loop calls it before run()
    // returns.
    loop.body_ = [this, &body] {
        if (body) body(*app_);
    };
    return app_->run();
}

}  // namespace cvn::testing
