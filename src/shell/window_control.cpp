#include "shell/window_control.h"

namespace cvn::shell {

void reveal_main_window(app::Application& app, std::string_view activation_token) {
    platform::Window* window = app.window(kMainWindowLabel);
    if (window == nullptr) return;
    (void)window->unminimize();
    (void)window->show();
    if (!activation_token.empty()) window->use_activation_token(activation_token);
    (void)window->set_focus();
}

void on_window_event(app::Application& app, platform::Window& window, platform::WindowEvent& event) {
    // As the tray's Quit does.
    if (event.kind() == platform::WindowEventKind::quit_requested) {
        app.exit(0);
        return;
    }
    if (event.kind() != platform::WindowEventKind::close_requested) return;
    event.prevent_close();
    // A hidden window is only found again through the tray icon; with no tray to show it, closing
    // ends the program as it does any other.
    if (!app.tray_shown()) {
        app.exit(0);
        return;
    }
    (void)window.hide();
}

}  // namespace cvn::shell
