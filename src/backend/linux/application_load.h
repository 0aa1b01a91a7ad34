#pragma once
// Loads the program starts itself (the start page, a retry, "Back to ..."), told apart from a
// page's: the engine reports both alike, with no person's action and no Referer, as it does a
// navigation a frame of another origin starts. Main thread only.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace cvn::backend::linux {

// Loads `uri` in `view` as the program's own navigation.
void load_as_application(WebKitWebView* view, const std::string& uri);

// Reloads what `view` shows as the program's own navigation: after the page's process ended the
// engine asks about a reload as about a fresh load.
void reload_as_application(WebKitWebView* view);

// Whether a navigation of `view` to `uri` is the load the program started last.
bool is_application_load(WebKitWebView* view, std::string_view uri);

// The same, when that load starts in the view's top document; the mark is spent then, so that a
// later navigation of the top document is judged as what it is.
bool take_application_load(WebKitWebView* view, std::string_view uri);

}  // namespace cvn::backend::linux
