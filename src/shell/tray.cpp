/*
 * Describes a tray icon with a three-item menu, creates it through the backend and routes its
 * events back to the application. Menu events are told apart by item id, icon events by button and
 * state. Both end in revealing the main window, sending a page event or quitting.
 */
#include "shell/tray.h"

#include <memory>

#include "shell/tray_icon_id.h"
#include "shell/window_control.h"

namespace cvn::shell {

Result<void> setup_tray(app::Application& app) {
    platform::TrayMenu menu;
    menu.items.push_back({std::string(kOpenItemId), std::string(kOpenItemLabel), true});
    menu.items.push_back({std::string(kComposeItemId), std::string(kComposeItemLabel), true});
    menu.items.push_back({std::string(kQuitItemId), std::string(kQuitItemLabel), true});

    platform::TrayIconDescription tray;
    // The number is taken before the icon check, so a setup that fails there still uses one up.
    tray.id = next_tray_icon_id(app.backend().process_id());
    const auto& icon = app.config().default_window_icon;
    if (!icon) return fail(std::string(kMissingIconMessage));
    tray.icon = *icon;
    tray.tooltip = kTrayTooltip;
    tray.menu = std::move(menu);
    // The left button is left free for on_tray_event, which reveals the window.
    tray.menu_on_left_click = false;
    // Both handlers refer to app, so it must outlive the icon.
    tray.on_menu_event = [&app](const platform::TrayMenuEvent& event) { on_tray_menu_event(app, event); };
    tray.on_tray_event = [&app](const platform::TrayEvent& event) { on_tray_event(app, event); };

    auto created = app.backend().tray().create_tray_icon(std::move(tray));
    if (!created) return std::unexpected(created.error());
    app.add_tray_icon(std::move(*created));
    return {};
}

void on_tray_menu_event(app::Application& app, const platform::TrayMenuEvent& event) {
    if (event.id == kOpenItemId) {
        reveal_main_window(app);
    } else if (event.id == kComposeItemId) {
        reveal_main_window(app);
        // Looked up again: revealing must not be assumed to leave the window or its view in place.
        platform::Window* window = app.window(kMainWindowLabel);
        if (window == nullptr) return;
        if (platform::WebView* view = window->web_view()) (void)view->evaluate_script(kComposeEventScript);
    } else if (event.id == kQuitItemId) {
        app.exit(0);
    }
}

void on_tray_event(app::Application& app, const platform::TrayEvent& event) {
    // A click that reports both press and release reveals once, because the press is ignored.
    if (event.kind == platform::TrayEventKind::click && event.button == platform::MouseButton::left &&
        event.state == platform::ButtonState::up) {
        reveal_main_window(app);
    }
}

}  // namespace cvn::shell
