#pragma once
// The browser keys the window answers, as a browser's own window would: reload, reload past the
// cache, back and forward, find in page and print; and a desktop program's own: Ctrl+W closes the
// window as its close button does, Ctrl+Q quits as the tray's Quit does. Zoom and the developer
// tools stay off. The window takes these keys before the page.

#include <optional>

namespace cvn::webview {

enum class BrowserAction { reload, reload_bypassing_cache, go_back, go_forward, find, print, close_window, quit };

// The keys that matter here, as the backend recognises them.
enum class Key { f5, r, f, p, q, w, left, right, other };

struct KeyPress {
    Key key = Key::other;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;  // the logo key: these keys with it belong to the desktop
};

std::optional<BrowserAction> browser_action(const KeyPress& press);

}  // namespace cvn::webview
