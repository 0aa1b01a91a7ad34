#pragma once
// The seam between the window and the web view inside it: the window makes its host child window,
// this makes the web view on it. Main thread, in a single-threaded apartment.

#include <windows.h>

#include <memory>

#include "base/error.h"
#include "platform/web_view_setup.h"
#include "platform/window.h"

namespace cvn::config {
class Config;
struct WindowConfig;
}  // namespace cvn::config

namespace cvn::backend::windows {

// The web view for `host`, kept to its client area; null when it cannot be made, with the reason
// in `failure` when given. The host must outlive it; its destruction takes the web view down.
std::unique_ptr<platform::WebView> make_web_view(HWND host, const config::Config& config,
                                                 const config::WindowConfig& window, platform::WebViewSetup setup,
                                                 Error* failure = nullptr);

}  // namespace cvn::backend::windows
