#include "shell/window_control.h"

namespace cvn::shell {

void reveal_main_window(app::Application& app) {
    platform::Window* window = app.window(kMainWindowLabel);
    if (window == nullptr) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void on_window_event(app::Application& /*app*/, platform::Window& window, platform::WindowEvent& event) {
    if (event.kind() != platform::WindowEventKind::close_requested) return;
    (void)window.hide();
    event.prevent_close();
}

}  // namespace cvn::shell
