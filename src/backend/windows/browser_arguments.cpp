/*
 * Builds one switch string by appending, so each optional part brings its own leading space.
 */
#include "backend/windows/browser_arguments.h"

namespace cvn::backend::windows {

std::string browser_arguments(const webview::BrowserEnvironment& environment) {
    // Even an empty own string wins here, and the proxy is then left out.
    if (environment.own_arguments) return *environment.own_arguments;
    std::string arguments(kDefaultFeatureSwitches);
    if (environment.autoplay_without_gesture) arguments += kAutoplaySwitch;
    if (environment.proxy) arguments += " --proxy-server=" + environment.proxy->uri();
    return arguments;
}

}  // namespace cvn::backend::windows
