#include "backend/linux/spell_checking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

std::vector<std::string> checked_languages(WebKitWebContext* context) {
    std::vector<std::string> languages;
    const gchar* const* list = webkit_web_context_get_spell_checking_languages(context);
    for (; list != nullptr && *list != nullptr; ++list) languages.emplace_back(*list);
    return languages;
}

// The dictionaries of both are installed by the setup (scripts/deps); the engine keeps only the
// languages it has one for. An engine context needs a display: the end-to-end test runs this on
// its private desktop.
TEST(SpellChecking, OnWithTheLocalesLanguages) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display; run by the end-to-end test";
    struct Case {
        std::vector<std::string> locale;
        std::vector<std::string> checked;
    };
    const Case cases[] = {
        {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de_DE"}},
        {{"en_US.UTF-8", "en_US", "en", "C"}, {"en_US"}},
        {{"C.UTF-8", "C"}, {"en_US"}},
    };
    for (const Case& c : cases) {
        auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
        enable_spell_checking(context.get(), c.locale);
        EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context.get()));
        EXPECT_EQ(checked_languages(context.get()), c.checked) << ::testing::PrintToString(c.locale);
    }
}

}  // namespace
}  // namespace cvn::backend::linux
