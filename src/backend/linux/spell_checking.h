#pragma once
// The engine's spell checker, on with the languages of the user's locale.

#include <webkit2/webkit2.h>

#include <span>
#include <string>

namespace cvn::backend::linux {

// With the locale as the platform lists it (g_get_language_names).
void enable_spell_checking(WebKitWebContext* context);
void enable_spell_checking(WebKitWebContext* context, std::span<const std::string> locale_names);

}  // namespace cvn::backend::linux
