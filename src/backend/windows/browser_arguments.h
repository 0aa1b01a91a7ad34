#pragma once
// The engine's argument string on Windows, made from the window's browser environment. Pure, so
// that it is tested on every system.

#include <string>
#include <string_view>

#include "webview/browser_environment.h"

namespace cvn::backend::windows {

inline constexpr std::string_view kTargetBrowserVersion = "145.0.3800.47";
inline constexpr std::string_view kDefaultFeatureSwitches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";

// The window's own string when it has one; else the default switches, autoplay and the proxy.
std::string browser_arguments(const webview::BrowserEnvironment& environment);

}  // namespace cvn::backend::windows
