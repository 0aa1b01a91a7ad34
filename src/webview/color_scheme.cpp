/*
 * Picks the light or dark theme from the desktop's settings, trying the most explicit source first
 * and ending at dark.
 */
#include "webview/color_scheme.h"

#include <algorithm>
#include <cctype>

namespace cvn::webview {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

platform::Theme choose_theme(const DesktopAppearance& desktop) {
    // An absent value equals neither number, so it falls through to the GTK checks just as 0 does.
    if (desktop.portal_scheme == 1u) return platform::Theme::dark;
    if (desktop.portal_scheme == 2u) return platform::Theme::light;
    const std::string theme = lower(desktop.gtk_theme);
    // Matching on "-dark" with its separator keeps a name that merely contains the letters, such
    // as "Darkly", from counting as dark.
    const bool dark_theme = theme.ends_with("-dark") || theme.ends_with(":dark") || theme.contains("-dark-");
    if (dark_theme || desktop.gtk_prefers_dark) return platform::Theme::dark;
    // The toolkit's default theme is no choice of the desktop's.
    const bool chosen = !theme.empty() && theme != "adwaita" && theme != "default";
    return chosen ? platform::Theme::light : platform::Theme::dark;
}

}  // namespace cvn::webview
