#pragma once
// What the browser engine is started with: the argument string and the environment options.
// Built here so every backend starts its engine the same way; a backend that takes no argument
// string applies the structured meaning carried beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cvn::config {
struct WindowConfig;
}

namespace cvn::webview {

inline constexpr std::string_view kTargetBrowserVersion = "145.0.3800.47";
inline constexpr std::string_view kDefaultFeatureSwitches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";

enum class ProxyScheme { http, socks5 };

struct ProxyEndpoint {
    ProxyScheme scheme = ProxyScheme::http;
    std::string host;  // as serialized in a URL: IPv6 addresses keep their brackets
    std::uint16_t port = 0;

    // "http://host:port" or "socks5://host:port".
    std::string uri() const;
};

struct BrowserEnvironment {
    std::string arguments;
    // The meaning of `arguments` for engines that take none. Both are empty when the window's
    // own argument string replaces the built one, since nothing is added to it then.
    bool autoplay_without_gesture = false;
    std::optional<ProxyEndpoint> proxy;
    std::string language;  // locale name such as "en-US"; empty when the user has none
    std::string target_version{kTargetBrowserVersion};
};

// Parses a proxy URL; only the http and socks5 schemes are accepted.
Result<ProxyEndpoint> parse_proxy(std::string_view url);

// The whole environment for a window. Fails when the proxy URL is invalid or of another scheme.
Result<BrowserEnvironment> browser_environment(const config::WindowConfig& window, std::string_view language);

// A POSIX locale ("de_CH.UTF-8@euro") as a locale name ("de-CH"); "C" and "POSIX" give "".
std::string locale_name(std::string_view posix_locale);

}  // namespace cvn::webview
