/*
 * Switches on WebKit's spell checker for the languages derived from locale names; the one-argument
 * overload collects GLib's names and passes them to the other.
 */
#include "backend/linux/spell_checking.h"

#include <vector>

#include "webview/spell_languages.h"

namespace cvn::backend::linux {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    enable_spell_checking(context, names);
}

void enable_spell_checking(WebKitWebContext* context, std::span<const std::string> locale_names) {
    const std::vector<std::string> languages = webview::spell_languages(locale_names);
    // Holds bare pointers into the strings of `languages`, which must stay unchanged until the
    // call below; the closing null marks the end, even with no languages.
    std::vector<const gchar*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    // The engine keeps those of the languages it has a dictionary for.
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace cvn::backend::linux
