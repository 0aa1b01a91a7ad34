// The product's web view: the runtime's, through the host of webview2_view.h.

#include "backend/windows/web_view_factory.h"

#include "backend/windows/runtime_loader.h"
#include "backend/windows/task_dialogs.h"
#include "backend/windows/webview2_view.h"

namespace cvn::backend::windows {
namespace {

// Fits the shared WebView2View to the single-owner HostedWebView interface. The view is shared
// because its callbacks lock weak references to it for as long as they run.
class RuntimeWebView final : public HostedWebView {
public:
    explicit RuntimeWebView(std::shared_ptr<WebView2View> view) : view_(std::move(view)) {}
    // Destroyed outright, since a callback under way may still hold a reference. A second call
    // does nothing, so close may come first.
    ~RuntimeWebView() override { view_->destroy(); }
    std::string_view label() const override { return view_->label(); }
    std::uint64_t document() const override { return view_->document(); }
    std::string url() const override { return view_->url(); }
    Result<void> evaluate_script(std::string_view script) override { return view_->evaluate_script(script); }
    // The rectangle is not needed: the view measures the host's client area itself.
    void fit_to_host(const RECT& /*client*/) override { view_->fit_to_host(); }
    void close() override { view_->destroy(); }

private:
    std::shared_ptr<WebView2View> view_;
};

}  // namespace

Result<std::unique_ptr<HostedWebView>> make_web_view(const WebViewHost& host, const config::Config& config,
                                                     const config::WindowConfig& window, platform::WebViewSetup setup) {
    // Asked before anything is made, so without the runtime the person gets the dialog and the
    // caller an error, with nothing to undo.
    if (!web_runtime_available()) {
        show_missing_runtime_dialog();
        return fail(std::string(kRuntimeMissingText));
    }
    auto view = WebView2View::create(host.window, config, window, std::move(setup), host.on_page_close);
    if (!view) return std::unexpected(view.error());
    return std::unique_ptr<HostedWebView>(new RuntimeWebView(std::move(*view)));
}

}  // namespace cvn::backend::windows
