#pragma once
// Windows a page opens itself (window.open, links with a target): a window of their own holding a
// web view related to the opener's, so it shares the profile and the opener keeps a working
// handle. The application's scripts and bridge are not part of it. Each has the page's title and
// a bar naming the page's origin, since it has no address bar.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/web_view_setup.h"

namespace cvn::backend::linux {

// What every popup of one application web view, and the popups they open, share.
struct PopupDefaults {
    int width = 800;  // the size of a popup whose page asks for none
    int height = 600;
    platform::OutsideOpener open_outside;  // for links the engine cannot show
};

// For the "create" signal of `opener`: a new, not yet shown, view; it gets its window when the
// engine says it is ready to show. Returns a floating reference, as the signal expects, or null
// when the request gets no window (it went to another program, or nothing would show it).
GtkWidget* create_popup_view(WebKitWebView* opener, WebKitNavigationAction* action,
                             const std::shared_ptr<const PopupDefaults>& defaults);

// The context menu of `view` for what `hit` is: "Open Link in New Window" opens one popup window
// with the link, or hands a mail or phone link to its program as a click does; a link nothing
// can download offers no download.
void adjust_link_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                      const std::shared_ptr<const PopupDefaults>& defaults);

}  // namespace cvn::backend::linux
