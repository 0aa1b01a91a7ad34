#pragma once
// The main window lives for the whole process: closing it only hides it, and one operation brings
// it back in front of the user.

#include <string_view>

#include "app/application.h"

namespace cvn::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// Unminimises, shows and focuses the window "main", always all three and in that order, ignoring
// each failure. Does nothing before the window exists. `activation_token`, when the desktop gave
// one with the click that asks for this, is handed to the window before it is focused.
void reveal_main_window(app::Application& app, std::string_view activation_token = {});

// The window-event hook: a close request hides the window and vetoes the close while a tray shows
// the program's icon, and otherwise ends the program with exit code 0; a quit request ends it with 0
// either way; all else is ignored.
void on_window_event(app::Application& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace cvn::shell
