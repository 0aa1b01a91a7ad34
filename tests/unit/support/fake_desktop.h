#pragma once
// In-memory doubles of the platform: an event loop, windows with web views and a tray facility that
// write what is asked of them into one journal, so a test can read the order of operations.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/event_loop.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "support/fake_backend.h"

namespace cvn::testing {

using Journal = std::vector<std::string>;

class FakeWebView final : public platform::WebView {
public:
    FakeWebView(std::string label, Journal& journal, const bool& fail)
        : label_(std::move(label)), journal_(journal), fail_(fail) {}
    std::string_view label() const override { return label_; }
    std::uint64_t document() const override { return 1; }
    Result<void> evaluate_script(std::string_view script) override;

private:
    std::string label_;
    Journal& journal_;
    const bool& fail_;
};

// Records "<operation> <label>"; operations named in `failing` report an error after recording.
class FakeWindow final : public platform::Window {
public:
    FakeWindow(std::string label, Journal& journal, const std::set<std::string>& failing, const bool& has_view,
               const bool& script_fails)
        : label_(std::move(label)),
          journal_(journal),
          failing_(failing),
          has_view_(has_view),
          view_(label_, journal, script_fails) {}
    std::string_view label() const override { return label_; }
    Result<void> unminimize() override { return record("unminimize"); }
    Result<void> show() override { return record("show"); }
    Result<void> hide() override { return record("hide"); }
    Result<void> set_focus() override { return record("set_focus"); }
    platform::WebView* web_view() override { return has_view_ ? &view_ : nullptr; }
    void release() override { journal_.push_back("release " + label_); }

private:
    Result<void> record(const std::string& operation);

    std::string label_;
    Journal& journal_;
    const std::set<std::string>& failing_;
    const bool& has_view_;
    FakeWebView view_;
};

class FakeTrayIcon final : public platform::TrayIcon {
public:
    FakeTrayIcon(std::string id, Journal& journal, const bool& shown)
        : id_(std::move(id)), journal_(journal), shown_(shown) {}
    ~FakeTrayIcon() override { journal_.push_back("tray removed " + id_); }
    std::string_view id() const override { return id_; }
    bool shown() const override { return shown_; }

private:
    std::string id_;
    Journal& journal_;
    const bool& shown_;
};

class FakeTrayFacility final : public platform::TrayFacility {
public:
    explicit FakeTrayFacility(Journal& journal) : journal_(journal) {}
    Result<std::unique_ptr<platform::TrayIcon>> create_tray_icon(platform::TrayIconDescription description) override;

    std::optional<Error> failure;  // set to make creation fail
    std::optional<platform::TrayIconDescription> created;
    bool shown = true;  // whether the desktop shows the icons made

private:
    Journal& journal_;
};

// The configuration a test starts from: one window "main" and a 32 x 32 icon.
config::Config test_config();

// An application on doubles. `run` creates the configured windows, runs the setup step, then `body`
// inside the "loop", and finally the exit clean-up, as the real loop does.
class FakeDesktop {
public:
    explicit FakeDesktop(config::Config config = test_config(), app::SetupStep setup = {});
    ~FakeDesktop();

    app::Application& app() { return *app_; }
    int run(const std::function<void(app::Application&)>& body = {});
    // The journal from the first entry after `mark`.
    Journal since(std::size_t mark) const {
        return Journal(journal.begin() + static_cast<std::ptrdiff_t>(mark), journal.end());
    }

    Journal journal;
    std::set<std::string> failing;  // window operations that fail
    bool has_view = true;
    bool script_fails = false;
    bool exit_deliverable = true;
    FakeTrayFacility tray{journal};
    FakeBackend backend{&tray};

private:
    class Loop;
    std::unique_ptr<app::Application> app_;
};

}  // namespace cvn::testing
