/*
 * Maps one notification-area message to what the tray icon should do: an event to report, a menu
 * to open, both or neither. The mapping keeps no state, so a double click is not worked out from
 * timing here but taken from the system's own message.
 */
#include "backend/windows/tray_callback.h"

namespace cvn::backend::windows {
namespace {

platform::TrayEvent event(platform::TrayEventKind kind, platform::MouseButton button, platform::ButtonState state,
                          int x, int y) {
    return {.kind = kind, .button = button, .state = state, .x = x, .y = y};
}

}  // namespace

TrayCallback tray_callback(unsigned message, bool menu_on_left_click, int x, int y) {
    using enum platform::TrayEventKind;
    using platform::ButtonState;
    using platform::MouseButton;
    switch (message) {
        case kTrayLeftDown:
            return {event(click, MouseButton::left, ButtonState::down, x, y), false};
        case kTrayLeftUp:
            // The one message that may both report an event and open the menu; the caller reports
            // first.
            return {event(click, MouseButton::left, ButtonState::up, x, y), menu_on_left_click};
        case kTrayRightDown:
            return {event(click, MouseButton::right, ButtonState::down, x, y), false};
        case kTrayRightUp:
            return {event(click, MouseButton::right, ButtonState::up, x, y), false};
        case kTrayMiddleDown:
            return {event(click, MouseButton::middle, ButtonState::down, x, y), false};
        case kTrayMiddleUp:
            return {event(click, MouseButton::middle, ButtonState::up, x, y), false};
        case kTrayLeftDouble:
            // The system sends this in place of the second press, so a double click reads as down,
            // up, double_click, up.
            return {event(double_click, MouseButton::left, ButtonState::up, x, y), false};
        case kTrayRightDouble:
            return {event(double_click, MouseButton::right, ButtonState::up, x, y), false};
        case kTrayMiddleDouble:
            return {event(double_click, MouseButton::middle, ButtonState::up, x, y), false};
        case kTrayMouseMove:
            // Moving, entering and leaving have no button of their own; left and up only fill the
            // fields.
            return {event(move, MouseButton::left, ButtonState::up, x, y), false};
        case kTrayPopupOpen:
            return {event(enter, MouseButton::left, ButtonState::up, x, y), false};
        case kTrayPopupClose:
            return {event(leave, MouseButton::left, ButtonState::up, x, y), false};
        // The right release was reported above; this is where the menu belongs, also for the menu key.
        case kTrayContextMenu:
            return {std::nullopt, true};
        // A left release was reported above; NIN_SELECT repeats it.
        default:
            // Any message not listed gives no event and no menu.
            return {};
    }
}

}  // namespace cvn::backend::windows
