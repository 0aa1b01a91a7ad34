// For test programs only, never the product: a web view that shows no page. It paints the window's
// background colour over the whole host and writes each script it is asked to run to standard
// error, so that a test sees what the shell sends to the page.

#include <cstdio>
#include <memory>
#include <string>

#include "backend/windows/web_view_factory.h"
#include "backend/windows/wide_text.h"
#include "config/config.h"

namespace cvn::backend::windows {
namespace {

constexpr wchar_t kViewClass[] = L"corvinelle-mail-background-only-view";

class BackgroundOnlyView final : public HostedWebView {
public:
    BackgroundOnlyView(HWND view, HBRUSH brush, std::string label, std::string url)
        : view_(view), brush_(brush), label_(std::move(label)), url_(std::move(url)) {}
    ~BackgroundOnlyView() override {
        close();
        DeleteObject(brush_);
    }

    std::string_view label() const override { return label_; }
    std::uint64_t document() const override { return 1; }
    std::string url() const override { return url_; }
    Result<void> evaluate_script(std::string_view script) override {
        if (view_ == nullptr) return fail("the web view is closed");
        std::fprintf(stderr, "background-only view: evaluate_script: %.*s\n", static_cast<int>(script.size()),
                     script.data());
        std::fflush(stderr);
        return {};
    }
    void fit_to_host(const RECT& client) override {
        if (view_ != nullptr) MoveWindow(view_, 0, 0, client.right, client.bottom, TRUE);
    }
    void close() override {
        if (view_ != nullptr) DestroyWindow(view_);
        view_ = nullptr;
    }

private:
    HWND view_;
    HBRUSH brush_;
    std::string label_;
    std::string url_;
};

}  // namespace

Result<std::unique_ptr<HostedWebView>> make_web_view(const WebViewHost& host, const config::Config& /*config*/,
                                                     const config::WindowConfig& window,
                                                     platform::WebViewSetup /*setup*/) {
    const config::Rgba color = window.background_color.value_or(config::Rgba{255, 255, 255, 255});
    HBRUSH brush = CreateSolidBrush(RGB(color.red, color.green, color.blue));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW view_class{};
    view_class.cbSize = sizeof view_class;
    view_class.lpfnWndProc = DefWindowProcW;
    view_class.hInstance = instance;
    view_class.lpszClassName = kViewClass;
    RegisterClassExW(&view_class);
    RECT client{};
    GetClientRect(host.window, &client);
    HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                host.window, nullptr, instance, nullptr);
    if (view == nullptr) {
        DeleteObject(brush);
        return fail("the background-only view could not be made", static_cast<int>(GetLastError()));
    }
    // The class may be left from an earlier view: its brush is this window's colour now.
    SetClassLongPtrW(view, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    InvalidateRect(view, nullptr, TRUE);
    std::fprintf(stderr, "background-only view: loading %s\n", window.url.c_str());
    std::fflush(stderr);
    return std::unique_ptr<HostedWebView>(std::make_unique<BackgroundOnlyView>(view, brush, window.label, window.url));
}

}  // namespace cvn::backend::windows
