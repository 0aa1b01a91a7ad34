#pragma once
// One web view on the installed web runtime, inside a host child window: the environment for its
// data folder, the controller kept to the host's client area, the settings, the event handlers,
// the two custom schemes under their reserved hosts, and the document-start scripts. Main thread
// only; the runtime's events arrive there through the thread's message loop.

#include <windows.h>

#include "WebView2.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/windows/drop_target.h"
#include "backend/windows/runtime_com_ref.h"
#include "platform/http_exchange.h"
#include "platform/web_view_setup.h"
#include "platform/window.h"
#include "webview/web_view_settings.h"

namespace cvn::config {
class Config;
struct WindowConfig;
}  // namespace cvn::config

namespace cvn::backend::windows {

// The message shim, exactly as pages of this engine know it.
inline constexpr std::string_view kWebMessageShim =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s => "
    "window.chrome.webview.postMessage(s) }) });";
// Request bodies above this are refused with 413 rather than held in memory.
inline constexpr std::size_t kMaxRequestBody = std::size_t{256} * 1024 * 1024;

// The colour the view shows until the page paints: opaque unless the configured alpha is 0, and
// always opaque on Windows 7 (6.1), which cannot draw it otherwise.
COREWEBVIEW2_COLOR background_colour(const config::Rgba& configured, DWORD major, DWORD minor);

// The runtime's filter for one custom scheme's reserved host, and whether a URL is under that host.
std::wstring scheme_filter(std::string_view scheme, bool https);
bool under_scheme_host(std::string_view url, std::string_view scheme, bool https);

// A request's body, or the answer that refuses it: over `limit` with 413, before more than one
// byte past the limit is read.
std::expected<std::string, platform::HttpResponse> read_request_body(IStream* stream, std::size_t limit);

class WebView2View final : public platform::WebView, public std::enable_shared_from_this<WebView2View> {
public:
    // Creates the environment (once per data folder) and the controller, waiting for each while
    // the thread's messages are dispatched. Fails with the runtime's error. `on_page_close` runs
    // when the page closes its window, after the view let go of it.
    static Result<std::shared_ptr<WebView2View>> create(HWND host, const config::Config& config,
                                                        const config::WindowConfig& window,
                                                        platform::WebViewSetup setup,
                                                        std::function<void()> on_page_close = {});
    ~WebView2View() override;
    WebView2View(const WebView2View&) = delete;
    WebView2View& operator=(const WebView2View&) = delete;

    std::string_view label() const override { return label_; }
    std::uint64_t document() const override { return document_; }
    std::string url() const override;
    Result<void> evaluate_script(std::string_view script) override;

    // The controller to the host's client area.
    void fit_to_host();
    // Closes the controller; evaluate_script fails from here on.
    void destroy();
    bool alive() const { return webview_ && !destroyed_; }
    // Runs `task` on the main thread, later, while the host lives. Safe from any thread.
    void post(std::function<void()> task);
    // The target our drop registration put on the view's windows; null when drags are not reported.
    IDropTarget* drop_target() const { return drops_ ? drops_->target() : nullptr; }

private:
    WebView2View(HWND host, const config::Config& config, std::string label, platform::WebViewSetup setup);
    Result<void> build(const config::WindowConfig& window);
    Result<void> apply_settings();
    Result<void> add_handlers();
    Result<void> add_scheme_filters();
    Result<void> take_file_drops();
    void hand_over_drop(std::vector<std::string> paths, int x, int y);
    void on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args);
    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    void load_service();
    void show_crash_page();
    void run_posted();
    static LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR data);

    HWND host_;
    const config::Config& config_;
    std::string label_;
    platform::WebViewSetup setup_;
    webview::WebViewSettings settings_;
    std::uint64_t document_ = 0;
    bool destroyed_ = false;
    bool https_ = false;  // the custom schemes under https rather than http
    bool subclassed_ = false;
    std::string start_url_;
    // When the page's process ended lately, within webview::kCrashWindow. Each end counts one turn:
    // a reload waiting for an earlier one is dropped.
    std::deque<std::chrono::steady_clock::time_point> crashes_;
    std::uint64_t crash_turn_ = 0;
    // Our page in the crashed page's place: asked for, and shown. A reload of it (Try again, F5)
    // loads the service again, as the runtime keeps no address of its own for the page.
    bool crash_page_asked_ = false;
    bool crash_page_shown_ = false;
    std::function<void()> on_page_close_;
    ComRef<ICoreWebView2Environment> environment_;
    ComRef<ICoreWebView2Controller> controller_;
    ComRef<ICoreWebView2> webview_;
    std::vector<std::pair<void (*)(ICoreWebView2*, EventRegistrationToken), EventRegistrationToken>> tokens_;
    std::shared_ptr<struct PostedTasks> posted_;
    std::unique_ptr<DropRegistration> drops_;
    // A drop's files are being read; shared with the thread that reads them.
    std::shared_ptr<std::atomic<bool>> reading_drop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace cvn::backend::windows
