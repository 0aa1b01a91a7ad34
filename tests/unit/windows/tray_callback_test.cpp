/*
 * Checks the translation of one tray icon message into a TrayCallback, which holds an optional
 * event for the application and a flag to open the menu. The two are independent: a message may
 * yield either, both or neither. The table covers the messages with the menu-on-left-click
 * argument false, and the second test covers what true changes.
 */
#include "backend/windows/tray_callback.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEventKind;

TEST(TrayCallback, EachMessageIsOneEventOrTheMenu) {
    // A kind of nullopt means no event is expected, and button and state are then not compared.
    struct Case {
        unsigned message;
        std::optional<TrayEventKind> kind;
        MouseButton button;
        ButtonState state;
        bool open_menu;
    };
    // Moves, enters and leaves involve no button but still report left and up, and those values
    // are checked. The last row is a message that yields neither event nor menu.
    const Case cases[] = {
        {kTrayLeftDown, TrayEventKind::click, MouseButton::left, ButtonState::down, false},
        {kTrayLeftUp, TrayEventKind::click, MouseButton::left, ButtonState::up, false},
        {kTrayRightDown, TrayEventKind::click, MouseButton::right, ButtonState::down, false},
        // The right release is reported; the menu opens on the context-menu message that follows.
        {kTrayRightUp, TrayEventKind::click, MouseButton::right, ButtonState::up, false},
        {kTrayContextMenu, std::nullopt, MouseButton::left, ButtonState::up, true},
        {kTrayMiddleUp, TrayEventKind::click, MouseButton::middle, ButtonState::up, false},
        {kTrayLeftDouble, TrayEventKind::double_click, MouseButton::left, ButtonState::up, false},
        {kTrayMouseMove, TrayEventKind::move, MouseButton::left, ButtonState::up, false},
        {kTrayPopupOpen, TrayEventKind::enter, MouseButton::left, ButtonState::up, false},
        {kTrayPopupClose, TrayEventKind::leave, MouseButton::left, ButtonState::up, false},
        // The selection messages repeat a release already reported: a left click reveals once.
        {kTraySelect, std::nullopt, MouseButton::left, ButtonState::up, false},
        {kTrayKeySelect, std::nullopt, MouseButton::left, ButtonState::up, false},
        {0x0001, std::nullopt, MouseButton::left, ButtonState::up, false},
    };
    for (const Case& c : cases) {
        const TrayCallback callback = tray_callback(c.message, false, 30, 1050);
        EXPECT_EQ(callback.open_menu, c.open_menu) << std::hex << c.message;
        // Both sides must agree before either optional is dereferenced below, so a mismatch ends
        // the test here.
        ASSERT_EQ(callback.event.has_value(), c.kind.has_value()) << std::hex << c.message;
        if (!callback.event) continue;
        EXPECT_EQ(callback.event->kind, *c.kind) << std::hex << c.message;
        EXPECT_EQ(callback.event->button, c.button) << std::hex << c.message;
        EXPECT_EQ(callback.event->state, c.state) << std::hex << c.message;
        EXPECT_EQ(callback.event->x, 30);
        EXPECT_EQ(callback.event->y, 1050);
    }
}

// With the argument true, the left release still reports its click and also opens the menu. The
// press must not, or one click would ask for the menu twice.
TEST(TrayCallback, MenuOnLeftClickOpensItAfterTheRelease) {
    const TrayCallback release = tray_callback(kTrayLeftUp, true, 0, 0);
    ASSERT_TRUE(release.event);
    EXPECT_EQ(release.event->state, ButtonState::up);
    EXPECT_TRUE(release.open_menu);
    EXPECT_FALSE(tray_callback(kTrayLeftDown, true, 0, 0).open_menu);
}

}  // namespace
}  // namespace cvn::backend::windows
