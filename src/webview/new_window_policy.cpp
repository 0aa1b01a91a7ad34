#include "webview/new_window_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace cvn::webview {
namespace {

// The scheme in lower case, or empty for text that has none.
std::string scheme_of(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(url.substr(0, colon));
    if (!std::ranges::all_of(scheme,
                             [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
        return {};
    }
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

bool is_web(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// What a person's programs open: the schemes the link opener admits.
bool for_default_handler(const std::string& scheme) { return is_web(scheme) || scheme == "mailto" || scheme == "tel"; }

}  // namespace

NewWindowRoute route_new_window(const NewWindowRequest& request) {
    const std::string scheme = scheme_of(request.url);
    const bool new_tab = request.user_gesture && (request.mouse_button == 2 || request.control || request.shift);
    if (is_web(scheme)) return new_tab ? NewWindowRoute::default_handler : NewWindowRoute::window;
    if (scheme == "mailto" || scheme == "tel") {
        // No window would show it; only a person may start another program.
        return request.user_gesture ? NewWindowRoute::default_handler : NewWindowRoute::nowhere;
    }
    // about:blank, data:, blob: and the like are pages the engine shows in the window.
    return NewWindowRoute::window;
}

NewWindowRoute route_menu_new_window(std::string_view url) {
    const std::string scheme = scheme_of(url);
    if (is_web(scheme)) return NewWindowRoute::window;
    if (for_default_handler(scheme)) return NewWindowRoute::default_handler;
    return NewWindowRoute::nowhere;
}

bool link_downloadable(std::string_view url) {
    static constexpr std::array<std::string_view, 4> kFetched = {"http", "https", "data", "blob"};
    const std::string scheme = scheme_of(url);
    return std::ranges::find(kFetched, scheme) != kFetched.end();
}

}  // namespace cvn::webview
