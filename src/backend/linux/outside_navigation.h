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

}  // namespace cvn::backend::linux
