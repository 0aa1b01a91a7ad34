#pragma once
// The languages the spell checker checks, from the user's locale.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cvn::webview {

// Checked when the locale names no language of its own ("C", "POSIX"), whose texts are English.
inline constexpr std::string_view kDefaultSpellLanguage = "en_US";

// `locale_names` as the platform lists the user's locale, most wanted first ("de_DE.UTF-8", "de_DE",
// "de", "C"), as spell-checking languages: codeset and modifier dropped ("de_DE"), "C" and "POSIX"
// left out, each once, in order; kDefaultSpellLanguage when nothing is left.
std::vector<std::string> spell_languages(std::span<const std::string> locale_names);

}  // namespace cvn::webview
