#pragma once
// What a notification-area callback message (version 4: the event in the low word of lParam) means
// to the tray icon's handlers. Pure: the numbers are the system's message values.

#include <optional>

#include "platform/tray_icon.h"

namespace cvn::backend::windows {

// The callback's events, as the notification area sends them to an icon of version 4.
inline constexpr unsigned kTrayMouseMove = 0x0200;     // WM_MOUSEMOVE
inline constexpr unsigned kTrayLeftDown = 0x0201;      // WM_LBUTTONDOWN
inline constexpr unsigned kTrayLeftUp = 0x0202;        // WM_LBUTTONUP
inline constexpr unsigned kTrayLeftDouble = 0x0203;    // WM_LBUTTONDBLCLK
inline constexpr unsigned kTrayRightDown = 0x0204;     // WM_RBUTTONDOWN
inline constexpr unsigned kTrayRightUp = 0x0205;       // WM_RBUTTONUP
inline constexpr unsigned kTrayRightDouble = 0x0206;   // WM_RBUTTONDBLCLK
inline constexpr unsigned kTrayMiddleDown = 0x0207;    // WM_MBUTTONDOWN
inline constexpr unsigned kTrayMiddleUp = 0x0208;      // WM_MBUTTONUP
inline constexpr unsigned kTrayMiddleDouble = 0x0209;  // WM_MBUTTONDBLCLK
inline constexpr unsigned kTrayContextMenu = 0x007B;   // WM_CONTEXTMENU: right release, or the menu key
inline constexpr unsigned kTraySelect = 0x0400;        // NIN_SELECT: after a left release
inline constexpr unsigned kTrayKeySelect = 0x0401;     // NIN_KEYSELECT
inline constexpr unsigned kTrayPopupOpen = 0x0406;     // NIN_POPUPOPEN: the pointer rests on the icon
inline constexpr unsigned kTrayPopupClose = 0x0407;    // NIN_POPUPCLOSE

struct TrayCallback {
    std::optional<platform::TrayEvent> event;  // reported to the tray handler first
    bool open_menu = false;                    // then the menu opens at the pointer
};

// `x`, `y`: the pointer's screen position the message carries.
TrayCallback tray_callback(unsigned message, bool menu_on_left_click, int x, int y);

}  // namespace cvn::backend::windows
