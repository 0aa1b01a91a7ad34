#pragma once
// The browser keys the window answers, as a browser's own window would: reload, reload past the
// cache, back and forward, find in page and print. Zoom and the developer tools stay off. The
// window takes these keys before the page.

#include <optional>

namespace cvn::webview {

enum class BrowserAction { reload, reload_bypassing_cache, go_back, go_forward, find, print };

// The keys that matter here, as the backend recognises them.
enum class Key { f5, r, f, p, left, right, other };

struct KeyPress {
    Key key = Key::other;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;  // the logo key: these keys with it belong to the desktop
};

std::optional<BrowserAction> browser_action(const KeyPress& press);

}  // namespace cvn::webview
