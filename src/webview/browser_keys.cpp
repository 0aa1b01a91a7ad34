/*
 * Decides from one key press and its modifiers which browser action, if any, the window performs.
 * It keeps no state, and an empty result means that the press is not one of the window's keys.
 * Modifiers are matched exactly, so an additional one either selects another action or makes the
 * press no match.
 */
#include "webview/browser_keys.h"

namespace cvn::webview {

std::optional<BrowserAction> browser_action(const KeyPress& press) {
    if (press.super) return std::nullopt;
    const bool plain = !press.control && !press.shift && !press.alt;
    // Shift is left open here, so each case must settle it: R uses it to pick the reload past the
    // cache, the other letters refuse it.
    const bool control = press.control && !press.alt;
    switch (press.key) {
        case Key::f5:
            if (plain) return BrowserAction::reload;
            if (press.control && !press.alt && !press.shift) return BrowserAction::reload_bypassing_cache;
            return std::nullopt;
        case Key::r:
            if (!control) return std::nullopt;
            return press.shift ? BrowserAction::reload_bypassing_cache : BrowserAction::reload;
        case Key::f:
            if (control && !press.shift) return BrowserAction::find;
            return std::nullopt;
        case Key::p:
            if (control && !press.shift) return BrowserAction::print;
            return std::nullopt;
        case Key::w:
            if (control && !press.shift) return BrowserAction::close_window;
            return std::nullopt;
        case Key::q:
            if (control && !press.shift) return BrowserAction::quit;
            return std::nullopt;
        case Key::left:
        case Key::right:
            if (!press.alt || press.control || press.shift) return std::nullopt;
            return press.key == Key::left ? BrowserAction::go_back : BrowserAction::go_forward;
        case Key::other:
            break;
    }
    return std::nullopt;
}

}  // namespace cvn::webview
