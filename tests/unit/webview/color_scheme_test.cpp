#include "webview/color_scheme.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

TEST(ColorScheme, TheDesktopsWordAndDarkWhereItSaysNone) {
    using platform::Theme;
    struct Case {
        std::optional<std::uint32_t> portal;
        const char* theme;
        bool prefers_dark;
        Theme chosen;
    };
    const Case cases[] = {
        // The portal decides when it states a preference, whatever the GTK theme.
        {1, "Adwaita", false, Theme::dark},
        {2, "Adwaita", false, Theme::light},
        {2, "Adwaita", true, Theme::light},
        {1, "Arc", false, Theme::dark},
        {2, "Adwaita-dark", false, Theme::light},
        // No portal, or no preference there (or a value it does not define): the GTK setting.
        {std::nullopt, "Adwaita", false, Theme::dark},
        {0, "Adwaita", false, Theme::dark},
        {3, "Adwaita", false, Theme::dark},
        {std::nullopt, "", false, Theme::dark},
        {std::nullopt, "Default", false, Theme::dark},
        {0, "Adwaita-dark", false, Theme::dark},
        {std::nullopt, "Arc-Dark", false, Theme::dark},
        {std::nullopt, "Adwaita:dark", false, Theme::dark},
        {std::nullopt, "Materia-dark-compact", false, Theme::dark},
        {std::nullopt, "Adwaita", true, Theme::dark},
        {std::nullopt, "Arc", true, Theme::dark},
        {std::nullopt, "Arc", false, Theme::light},
        {0, "HighContrast", false, Theme::light},
        {std::nullopt, "Darkish", false, Theme::light},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_theme({.portal_scheme = c.portal, .gtk_theme = c.theme, .gtk_prefers_dark = c.prefers_dark}),
                  c.chosen)
            << (c.portal ? static_cast<int>(*c.portal) : -1) << " " << c.theme << " " << c.prefers_dark;
    }
}

}  // namespace
}  // namespace cvn::webview
