#pragma once
// What the browser engine is started with: the window's options as the core decides them. A backend
// whose engine takes an argument string builds it from these (the Windows one does).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cvn::config {
struct WindowConfig;
}

namespace cvn::webview {

enum class ProxyScheme { http, socks5 };

struct ProxyEndpoint {
    ProxyScheme scheme = ProxyScheme::http;
    std::string host;  // as serialized in a URL: IPv6 addresses keep their brackets
    std::uint16_t port = 0;

    // "http://host:port" or "socks5://host:port".
    std::string uri() const;
};

struct BrowserEnvironment {
    // The window's own engine argument string, which replaces what would be built; autoplay and
    // the proxy are then left as the engine has them, since nothing is added to it.
    std::optional<std::string> own_arguments;
    bool autoplay_without_gesture = false;
    std::optional<ProxyEndpoint> proxy;
    std::string language;  // locale name such as "en-US"; empty when the user has none
};

// Parses a proxy URL; only the http and socks5 schemes are accepted.
Result<ProxyEndpoint> parse_proxy(std::string_view url);

// The whole environment for a window. Fails when the proxy URL is invalid or of another scheme.
Result<BrowserEnvironment> browser_environment(const config::WindowConfig& window, std::string_view language);

// A POSIX locale ("de_CH.UTF-8@euro") as a locale name ("de-CH"); "C" and "POSIX" give "".
std::string locale_name(std::string_view posix_locale);

}  // namespace cvn::webview
