#pragma once
// Light or dark for what the program draws itself (its menus, its find bar, its own pages): as the
// desktop says, and dark where it says nothing, since the window's own background is near-black
// and the service's page is dark. Pure.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window.h"

namespace cvn::webview {

// What the desktop says, as read before the program changes anything.
struct DesktopAppearance {
    // The settings portal's org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer
    // dark, 2 prefer light; absent when there is no portal or it has no such setting.
    std::optional<std::uint32_t> portal_scheme;
    std::string gtk_theme;          // the GTK theme's name, as the desktop set it
    bool gtk_prefers_dark = false;  // the desktop's own gtk-application-prefer-dark-theme
};

// The portal's word first; then a GTK theme named as a dark one ("Adwaita-dark", "Arc-Dark",
// "Adwaita:dark") or the desktop's own dark preference; then a GTK theme of the desktop's choosing
// other than the toolkit's default, which is light; dark otherwise.
platform::Theme choose_theme(const DesktopAppearance& desktop);

}  // namespace cvn::webview
