#pragma once
// The engine's spell checker, on with the languages of the user's locale. Its dictionaries take
// about 6 MB and 20 ms to load, so a view turns it on with the first key that writes text in it:
// a window that is only read never pays for them, and the start of the page's load never waits.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <span>
#include <string>

namespace cvn::backend::linux {

// With the locale as the platform lists it (g_get_language_names).
void enable_spell_checking(WebKitWebContext* context);
void enable_spell_checking(WebKitWebContext* context, std::span<const std::string> locale_names);

// Turns the checker of `view`'s context on, if it is not yet, before the first key that writes
// text in the view (no shortcut) reaches the page.
void check_spelling_once_typed(WebKitWebView* view);

}  // namespace cvn::backend::linux
