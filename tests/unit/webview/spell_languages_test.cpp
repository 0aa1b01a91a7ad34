/*
 * Checks how a list of locale names becomes the list of spelling languages, in order and without
 * repeats.
 */
#include "webview/spell_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cvn::webview {
namespace {

TEST(SpellLanguages, TheLocalesLanguagesInOrderEachOnce) {
    using List = std::vector<std::string>;
    // Codeset and modifier are cut first, so "de_AT.UTF-8@euro" and "de_AT@euro" both become
    // "de_AT" and count once. "C", "POSIX" and names left empty are dropped; if nothing remains,
    // the answer is "en_US".
    const std::pair<List, List> cases[] = {
        {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de_DE", "de"}},
        {{"de_AT.UTF-8@euro", "de_AT@euro", "de_AT", "en_GB", "en", "C"}, {"de_AT", "en_GB", "en"}},
        {{"pt_BR", "pt", "pt_BR.UTF-8", "POSIX"}, {"pt_BR", "pt"}},
        {{"C.UTF-8", "C"}, {"en_US"}},
        {{}, {"en_US"}},
        {{".UTF-8", "@euro"}, {"en_US"}},
    };
    for (const auto& [names, languages] : cases)
        EXPECT_EQ(spell_languages(names), languages) << ::testing::PrintToString(names);
}

}  // namespace
}  // namespace cvn::webview
