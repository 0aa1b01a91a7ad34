#pragma once
// Where a link asked to open in a new window goes: a window of the program's own, the person's
// default handler for its scheme, or nowhere. A middle click, or a click with Ctrl or Shift held, is
// a person's way to say "in a new tab": the program has no tabs, so those go to the default browser,
// as the page's own new-tab links do.

#include <string_view>

namespace cvn::webview {

enum class NewWindowRoute { window, default_handler, nowhere };

struct NewWindowRequest {
    std::string_view url;
    bool user_gesture = false;
    unsigned mouse_button = 0;  // 1 primary, 2 middle; 0 when no mouse started it
    bool control = false;
    bool shift = false;
};

// A request the page makes (window.open, a link with a target, a person's click on one).
NewWindowRoute route_new_window(const NewWindowRequest& request);

// The context menu's "Open Link in New Window" on a link to `url`: a person's choice, made for
// that link.
NewWindowRoute route_menu_new_window(std::string_view url);

// Whether "Download Linked File" makes sense for a link to `url`: only for what is fetched.
bool link_downloadable(std::string_view url);

}  // namespace cvn::webview
