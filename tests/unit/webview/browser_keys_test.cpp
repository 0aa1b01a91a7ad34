#include "webview/browser_keys.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

TEST(BrowserKeys, TheKeysABrowserWindowAnswersAndNoOthers) {
    using enum Key;
    using A = BrowserAction;
    struct Case {
        KeyPress press;
        std::optional<BrowserAction> action;
    };
    const Case cases[] = {
        {{f5}, A::reload},
        {{f5, true}, A::reload_bypassing_cache},
        {{r, true}, A::reload},
        {{r, true, true}, A::reload_bypassing_cache},
        {{left, false, false, true}, A::go_back},
        {{right, false, false, true}, A::go_forward},
        {{f, true}, A::find},
        {{p, true}, A::print},
        {{w, true}, A::close_window},
        {{q, true}, A::quit},
        // Typing stays the page's, and so do the combinations a browser leaves alone.
        {{r}, std::nullopt},
        {{f}, std::nullopt},
        {{left}, std::nullopt},
        {{left, true}, std::nullopt},
        {{left, false, true, true}, std::nullopt},
        {{f, true, true}, std::nullopt},
        {{p, true, false, true}, std::nullopt},
        {{r, true, false, true}, std::nullopt},
        {{f5, false, false, true}, std::nullopt},
        {{other, true}, std::nullopt},
        {{w}, std::nullopt},
        {{q}, std::nullopt},
        {{w, true, true}, std::nullopt},
        {{q, true, true}, std::nullopt},
        {{q, true, false, true}, std::nullopt},
        {{w, false, false, true}, std::nullopt},
        // With the logo key they belong to the desktop.
        {{f5, false, false, false, true}, std::nullopt},
        {{r, true, false, false, true}, std::nullopt},
        {{q, true, false, false, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser_action(c.press), c.action)
            << static_cast<int>(c.press.key) << " ctrl " << c.press.control << " shift " << c.press.shift << " alt "
            << c.press.alt << " super " << c.press.super;
    }
}

}  // namespace
}  // namespace cvn::webview
