#pragma once
// Navigations to something the engine cannot show itself (a mail or phone link): the engine would
// only fail the load, so they are cancelled and offered to the person's own programs instead.

#include <webkit2/webkit2.h>

#include <string_view>

#include "platform/web_view_setup.h"

namespace cvn::backend::linux {

// Whether the engine shows `uri` itself: web, file, data and blob URLs, about: pages, its PDF
// viewer and the application's own schemes.
bool engine_shows(std::string_view uri);

// For a navigation whose URI the engine does not show: offers it to `opener` when the person
// started it (a page cannot launch programs on its own), and says whether it was handed on.
bool offer_outside(const platform::OutsideOpener& opener, WebKitNavigationAction* action);

// For a navigation: true when a person clicked a web link with the middle button, or with Ctrl or
// Shift held, which asks for a new tab; it went to `opener` and the view stays where it is.
bool opens_in_a_new_tab(const platform::OutsideOpener& opener, WebKitNavigationAction* action);

// For a request to open a new window: true when it gets none, because a person asked for it in a
// new tab (it went to `opener`) or because no window would show it.
bool keeps_out_of_a_window(const platform::OutsideOpener& opener, WebKitNavigationAction* action);

}  // namespace cvn::backend::linux
