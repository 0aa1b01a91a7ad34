#pragma once
// The application's top-level window and the host child window its web view lives in. Main thread.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "backend/windows/web_view_factory.h"
#include "platform/event_loop.h"

namespace cvn::backend::windows {

inline constexpr wchar_t kMainWindowClass[] = L"corvinelle-mail";
inline constexpr wchar_t kHostWindowClass[] = L"corvinelle-mail-web-view-host";
// The icon group the window, its class and the tray show.
inline constexpr int kApplicationIconId = 32512;

class MainWindow final : public platform::Window {
public:
    static Result<std::unique_ptr<platform::Window>> create(const config::Config& config,
                                                            const config::WindowConfig& settings,
                                                            platform::WebViewSetup setup,
                                                            platform::WindowEventHandler on_event);
    ~MainWindow() override;

    std::string_view label() const override { return label_; }
    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    platform::WebView* web_view() override { return view_.get(); }
    void release() override;

    // For the class registration.
    static WNDPROC window_proc_address();
    static WNDPROC host_proc_address();

private:
    MainWindow(std::string label, platform::WindowEventHandler on_event)
        : label_(std::move(label)), on_event_(std::move(on_event)) {}
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void report(platform::WindowEvent& event);
    void fit_host();
    void close_view();
    Result<HWND> alive() const;

    std::string label_;
    platform::WindowEventHandler on_event_;
    HWND window_ = nullptr;
    HWND host_ = nullptr;  // child of window_; gone once the page closed itself
    HBRUSH background_ = nullptr;
    double min_width_ = 0, min_height_ = 0;  // logical pixels of the client area
    std::unique_ptr<HostedWebView> view_;
    std::optional<platform::Theme> theme_;
    // Tasks queued for this window check it is still there.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace cvn::backend::windows
