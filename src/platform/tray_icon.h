#pragma once
// The notification-area icon as the core sees it: a description goes in, clicks and menu choices
// come out. How the desktop shows it (a bus protocol, an embedded tray window) stays in the backend.
// Everything here runs on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/image.h"

namespace cvn::platform {

// A plain menu entry: no icon, no check mark, no submenu, no accelerator.
struct TrayMenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
};

struct TrayMenu {
    std::vector<TrayMenuItem> items;
};

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayEvent {
    TrayEventKind kind = TrayEventKind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;  // meaningful for clicks only
    int x = 0, y = 0;                     // screen position of the pointer, when the desktop gives one
};

struct TrayMenuEvent {
    std::string id;  // the chosen item's id
};

struct TrayIconDescription {
    std::string id;  // "<pid>-<n>"; the backend names itself after it
    RgbaImage icon;
    std::string tooltip;
    TrayMenu menu;
    bool menu_on_left_click = true;
    std::function<void(const TrayMenuEvent&)> on_menu_event;
    std::function<void(const TrayEvent&)> on_tray_event;
};

// A tray icon shown on the desktop. Destroying it takes it off the desktop; handlers are not called
// after that.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual std::string_view id() const = 0;
    // Whether a tray on the desktop shows the icon now. Desktops come and go with their trays, so
    // this is asked when it matters rather than remembered.
    virtual bool shown() const = 0;
};

// Creates tray icons; the shell takes one of these so tests can put a double in its place.
class TrayFacility {
public:
    virtual ~TrayFacility() = default;
    virtual Result<std::unique_ptr<TrayIcon>> create_tray_icon(TrayIconDescription description) = 0;
};

}  // namespace cvn::platform
