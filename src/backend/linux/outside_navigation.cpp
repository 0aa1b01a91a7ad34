/*
 * Decides where a navigation, or a request for a new window, goes when the view should not simply
 * load it. The verdict on a new tab or window comes from webview::route_new_window, fed with the
 * address, the user gesture, the mouse button and the Ctrl and Shift state. The functions here
 * turn that verdict into a call of the opener and a bool for the caller. Nothing is kept between
 * calls, and cancelling the navigation is left to the caller.
 */
#include "backend/linux/outside_navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "backend/linux/callback_guard.h"
#include "webview/new_window_policy.h"

namespace cvn::backend::linux {

bool engine_shows(std::string_view uri) {
    // The engine's PDF viewer is a page of a scheme of its own.
    static constexpr std::array<std::string_view, 10> kShown = {
        "http", "https", "file", "data", "blob", "about", "javascript", "cvn", "ipc", "webkit-pdfjs-viewer"};
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos) return true;  // not absolute: the engine resolves it
    std::string scheme(uri.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::find(kShown, scheme) != kShown.end();
}

bool offer_outside(const platform::OutsideOpener& opener, WebKitNavigationAction* action) {
    if (!opener || action == nullptr || !webkit_navigation_action_is_user_gesture(action)) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) return false;
    // The opener's own answer is passed on, so false can also mean that it declined.
    return guarded("a link for another program", false, [&] { return opener(uri); });
}

namespace {

webview::NewWindowRequest new_window_request(WebKitNavigationAction* action, const char* uri) {
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return {uri, webkit_navigation_action_is_user_gesture(action) != FALSE,
            webkit_navigation_action_get_mouse_button(action), (modifiers & GDK_CONTROL_MASK) != 0,
            (modifiers & GDK_SHIFT_MASK) != 0};
}

}  // namespace

bool opens_in_a_new_tab(const platform::OutsideOpener& opener, WebKitNavigationAction* action) {
    if (!opener || action == nullptr) return false;
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr ||
        webview::route_new_window(new_window_request(action, uri)) != webview::NewWindowRoute::default_handler) {
        return false;
    }
    // The opener's answer is dropped: once the route is default_handler the caller hears true, and
    // the view stays put even if the opener declined.
    guarded("a link for another program", false, [&] { return opener(uri); });
    return true;
}

bool keeps_out_of_a_window(const platform::OutsideOpener& opener, WebKitNavigationAction* action) {
    if (action == nullptr) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) return false;
    switch (webview::route_new_window(new_window_request(action, uri))) {
        case webview::NewWindowRoute::window:
            return false;
        case webview::NewWindowRoute::default_handler:
            // Without an opener the request still gets no window.
            if (opener) guarded("a link for another program", false, [&] { return opener(uri); });
            return true;
        case webview::NewWindowRoute::nowhere:
            break;
    }
    return true;
}

}  // namespace cvn::backend::linux
