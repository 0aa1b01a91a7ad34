#pragma once
// One instance per logon session: a named mutex marks the first instance, which receives a later
// instance's hand-off on a hidden top-level window as one WM_COPYDATA message.

#include <cstdint>
#include <memory>

#include "platform/single_instance.h"

namespace cvn::backend::windows {

// The hand-off window's styles, as a later instance's FindWindowW looks for it: a top-level window
// (a message-only one is not found), layered, transparent, a tool window that never activates, of
// no size; made with no style and then given WS_POPUP | WS_VISIBLE, so it is "visible" yet shows
// nothing.
inline constexpr std::uint32_t kHandoffWindowExStyle = 0x080800A0;
inline constexpr std::uint32_t kHandoffWindowStyle = 0x90000000;
inline constexpr std::uint32_t kHandoffClassSize = 80;  // sizeof(WNDCLASSEXW) on 64-bit Windows

std::unique_ptr<platform::SingleInstanceSystem> make_instance_guard();

}  // namespace cvn::backend::windows
