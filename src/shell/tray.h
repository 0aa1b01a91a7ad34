#pragma once
// The tray icon and its menu: the user's permanent handle on the program once the window is hidden.

#include <string_view>

#include "app/application.h"
#include "platform/tray_icon.h"

namespace cvn::shell {

inline constexpr std::string_view kTrayTooltip = "corvinelle mail";
inline constexpr std::string_view kOpenItemId = "open";
inline constexpr std::string_view kOpenItemLabel = "Open corvinelle mail";
inline constexpr std::string_view kComposeItemId = "compose";
inline constexpr std::string_view kComposeItemLabel = "Compose";
inline constexpr std::string_view kQuitItemId = "quit";
inline constexpr std::string_view kQuitItemLabel = "Quit";
// The page event that asks the service's page to start a new message; a plain Event on window.
inline constexpr std::string_view kComposeEventScript = "window.dispatchEvent(new Event('cvn:compose'))";
inline constexpr std::string_view kMissingIconMessage =
    "the configuration has no default window icon for the tray icon";

// The setup step run once the main window exists: builds the tray menu and the tray icon on the
// backend's tray facility; the application keeps the icon until it ends.
Result<void> setup_tray(app::Application& app);

// Menu choices, by exact item id: open reveals, compose reveals and sends the page event, quit exits 0.
void on_tray_menu_event(app::Application& app, const platform::TrayMenuEvent& event);

// Clicks on the icon: only a released left button reveals the window.
void on_tray_event(app::Application& app, const platform::TrayEvent& event);

}  // namespace cvn::shell
