/*
 * Cuts each locale name down to its language and keeps the first occurrence of each, so the user's
 * order of preference survives.
 */
#include "webview/spell_languages.h"

#include <algorithm>

namespace cvn::webview {

std::vector<std::string> spell_languages(std::span<const std::string> locale_names) {
    std::vector<std::string> languages;
    for (const std::string& locale : locale_names) {
        std::string_view name = locale;
        // With neither mark present the search gives npos, and substr keeps the whole name.
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") continue;
        if (std::find(languages.begin(), languages.end(), name) == languages.end()) languages.emplace_back(name);
    }
    if (languages.empty()) languages.emplace_back(kDefaultSpellLanguage);
    return languages;
}

}  // namespace cvn::webview
