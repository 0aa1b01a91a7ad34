#pragma once
// The browser settings of one web view, read from its window's configuration. Values that this
// program fixes (developer tools, swipe navigation, the context menu) are fields too, so that a
// backend applies the description and decides nothing itself.

#include <optional>
#include <string>

#include "config/window_config.h"

namespace cvn::webview {

// How much the engine keeps of what it loaded: the engine's own modes, from none at all to a
// browser's many pages.
enum class CacheModel { document_viewer, document_browser, web_browser };

struct WebViewSettings {
    std::string url;
    bool zoom_control = false;  // keyboard and wheel zoom
    bool pinch_zoom = false;
    bool scripts = true;
    std::optional<std::string> user_agent;  // only when configured
    bool dev_tools = false;
    bool status_bar = false;
    bool default_context_menus = true;
    bool swipe_navigation = false;
    bool general_autofill = true;
    bool autoplay_without_gesture = true;
    std::optional<config::Rgba> background;  // engine default when absent
    bool drag_drop = true;
    bool incognito = false;
    std::optional<std::string> data_directory;
    // Chosen by measurement for one service in one window (bench/README.md): compositing on the
    // GPU costs about 100 MB in the web process and, where the GL is software, draws slower;
    // a single service needs no browser's page cache.
    bool accelerated_compositing = false;
    CacheModel cache_model = CacheModel::document_browser;
};

// The web view paints opaque unless the configured colour is fully transparent.
config::Rgba view_background(config::Rgba configured);

WebViewSettings web_view_settings(const config::WindowConfig& window);

}  // namespace cvn::webview
