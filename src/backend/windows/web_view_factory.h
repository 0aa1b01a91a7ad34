#pragma once
// The web view port of the Windows backend: the main window makes its host child window and asks
// this factory for the web view inside it. The web view host defines `make_web_view` for the
// product; a test program without that host defines it with a view that only paints the window's
// background colour.

#include <windows.h>

#include <functional>
#include <memory>

#include "base/error.h"
#include "platform/web_view_setup.h"
#include "platform/window.h"

namespace cvn::config {
struct WindowConfig;
class Config;
}  // namespace cvn::config

namespace cvn::backend::windows {

// A web view living in a host child window. Main thread.
class HostedWebView : public platform::WebView {
public:
    // The host's client area changed (the host already has its new size); the view follows it.
    virtual void fit_to_host(const RECT& client) = 0;
    // The host is about to be destroyed: the view lets go of it and its pages.
    virtual void close() = 0;
};

struct WebViewHost {
    HWND window = nullptr;  // the host child window, sized to the main window's client area
    // The page closed itself (window.close()): the main window destroys the host and keeps its
    // state. Called from the main loop, never from inside make_web_view.
    std::function<void()> on_page_close;
};

// Makes the window's web view on `host` and starts loading `window.url`. A missing engine is told
// to the person (the missing-runtime dialog) before the error is returned.
Result<std::unique_ptr<HostedWebView>> make_web_view(const WebViewHost& host, const config::Config& config,
                                                     const config::WindowConfig& window, platform::WebViewSetup setup);

}  // namespace cvn::backend::windows
