/*
 * Translates a window's configuration into web view settings; fields not assigned here keep the
 * defaults from their declaration.
 */
#include "webview/web_view_settings.h"

namespace cvn::webview {

config::Rgba view_background(config::Rgba configured) {
    // Any alpha but 0 becomes 255, so a half-transparent 128 paints opaque; the colour channels
    // stay as configured.
    configured.alpha = configured.alpha == 0 ? 0 : 255;
    return configured;
}

WebViewSettings web_view_settings(const config::WindowConfig& window) {
    WebViewSettings settings;
    settings.url = window.url;
    // One configuration switch drives both kinds of zoom.
    settings.zoom_control = window.zoom_hotkeys_enabled;
    settings.pinch_zoom = window.zoom_hotkeys_enabled;
    settings.scripts = !window.javascript_disabled;
    settings.user_agent = window.user_agent;
    settings.general_autofill = window.general_autofill_enabled;
    if (window.background_color) settings.background = view_background(*window.background_color);
    settings.drag_drop = window.drag_drop_enabled;
    settings.incognito = window.incognito;
    settings.data_directory = window.data_directory;
    return settings;
}

}  // namespace cvn::webview
