/*
 * Checks how a window's configuration becomes the settings of its web view. The colour rule is
 * tested alone first, then web_view_settings is called twice on one window, before and after its
 * options change, to show defaults and overrides.
 */
#include "webview/web_view_settings.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

// Alpha counts as on or off: 1 and 128 both become 255, and 0 alone stays. Red, green and blue are
// kept either way.
TEST(WebViewSettings, BackgroundIsOpaqueUnlessFullyTransparent) {
    EXPECT_EQ(view_background({5, 5, 7, 255}), (config::Rgba{5, 5, 7, 255}));
    EXPECT_EQ(view_background({5, 5, 7, 1}), (config::Rgba{5, 5, 7, 255}));
    EXPECT_EQ(view_background({5, 5, 7, 128}), (config::Rgba{5, 5, 7, 255}));
    EXPECT_EQ(view_background({9, 8, 7, 0}), (config::Rgba{9, 8, 7, 0}));
}

TEST(WebViewSettings, ReadFromTheWindow) {
    config::WindowConfig window;
    window.url = "https://h.example/mail";
    // The alpha of 200 shows that the colour passes through view_background: it comes out as 255.
    window.background_color = config::Rgba{5, 5, 7, 200};
    WebViewSettings settings = web_view_settings(window);
    EXPECT_EQ(settings.url, "https://h.example/mail");
    EXPECT_FALSE(settings.zoom_control);
    EXPECT_FALSE(settings.pinch_zoom);
    EXPECT_TRUE(settings.scripts);
    EXPECT_FALSE(settings.user_agent);
    EXPECT_FALSE(settings.dev_tools);
    EXPECT_FALSE(settings.swipe_navigation);
    EXPECT_TRUE(settings.default_context_menus);
    EXPECT_EQ(settings.background, (config::Rgba{5, 5, 7, 255}));
    // The memory choices are the program's, whatever the window says.
    EXPECT_FALSE(settings.accelerated_compositing);
    EXPECT_EQ(settings.cache_model, CacheModel::document_browser);

    // This one option turns on both zoom control and pinch zoom.
    window.zoom_hotkeys_enabled = true;
    window.javascript_disabled = true;
    window.user_agent = "agent/1";
    // Without a colour the setting stays empty, which differs from a transparent one.
    window.background_color.reset();
    settings = web_view_settings(window);
    EXPECT_TRUE(settings.zoom_control);
    EXPECT_TRUE(settings.pinch_zoom);
    EXPECT_FALSE(settings.scripts);
    EXPECT_EQ(settings.user_agent, "agent/1");
    EXPECT_FALSE(settings.background);
}

}  // namespace
}  // namespace cvn::webview
