/*
 * Turns a window's configuration and a language name into the settings the browser engine starts
 * with. browser_environment() takes one of two ways: a window with its own argument string gets
 * that string and the language only, any other gets autoplay and, if it names one, a proxy checked
 * by parse_proxy(). A bad proxy URL fails the whole result instead of being ignored, so the engine
 * is not started without the proxy the configuration asks for.
 */
#include "webview/browser_environment.h"

#include "base/url.h"
#include "config/window_config.h"

namespace cvn::webview {

std::string ProxyEndpoint::uri() const {
    return std::string(scheme == ProxyScheme::http ? "http://" : "socks5://") + host + ":" + std::to_string(port);
}

Result<ProxyEndpoint> parse_proxy(std::string_view url) {
    auto parsed = base::Url::parse(url);
    if (!parsed) return fail("invalid proxy URL " + std::string(url) + ": " + parsed.error().message);
    ProxyEndpoint proxy;
    if (parsed->scheme() == "http") {
        proxy.scheme = ProxyScheme::http;
    } else if (parsed->scheme() == "socks5") {
        proxy.scheme = ProxyScheme::socks5;
    } else {
        return fail("unsupported proxy scheme " + parsed->scheme() + ": only http and socks5 proxies are supported");
    }
    proxy.host = parsed->hostname();
    if (proxy.host.empty()) return fail("proxy URL " + std::string(url) + " names no host");
    // The URL parser drops a scheme's default port, so "http://h:80" arrives without one.
    auto port = parsed->port_number();
    if (!port) port = base::Url::default_port(parsed->scheme());
    if (!port) return fail("proxy URL " + std::string(url) + " names no port");
    proxy.port = *port;
    return proxy;
}

Result<BrowserEnvironment> browser_environment(const config::WindowConfig& window, std::string_view language) {
    BrowserEnvironment environment;
    environment.language = std::string(language);
    // Returning here skips the proxy parsing too, so an invalid proxy_url goes unreported when the
    // window brings its own arguments.
    if (window.additional_browser_args) {
        environment.own_arguments = *window.additional_browser_args;
        return environment;
    }
    environment.autoplay_without_gesture = true;
    if (window.proxy_url) {
        auto proxy = parse_proxy(*window.proxy_url);
        if (!proxy) return std::unexpected(proxy.error());
        environment.proxy = std::move(*proxy);
    }
    return environment;
}

std::string locale_name(std::string_view posix_locale) {
    // Cutting before the comparison makes "C.UTF-8" count as "C". Without "." or "@", end is npos
    // and substr keeps the whole text.
    const auto end = posix_locale.find_first_of(".@");
    std::string name(posix_locale.substr(0, end));
    if (name == "C" || name == "POSIX") return {};
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

}  // namespace cvn::webview
