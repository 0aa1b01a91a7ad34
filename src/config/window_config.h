/*
 * Plain values with defaults that describe one window; the web view code reads them when it
 * creates a view. A std::optional field keeps "unset" apart from every real value, so the reader
 * picks the fallback, as the web view code does for the user agent, background colour and data
 * directory. Nothing here checks ranges or conflicting flags.
 */
#pragma once
// Settings of one application window and of the web view it hosts.

#include <cstdint>
#include <optional>
#include <string>

namespace cvn::config {

// Opaque black by default; equality compares alpha as well.
struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

enum class Theme { light, dark };
enum class ScrollBarStyle { standard, fluent_overlay };

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url;
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool fullscreen = false, maximized = false;
    bool always_on_top = false, always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<Rgba> background_color;
    std::optional<Theme> theme;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    std::optional<bool> devtools;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool general_autofill_enabled = true;
    bool browser_extensions_enabled = false;
    bool no_redirection_bitmap = false;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
    std::optional<std::string> user_agent;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> proxy_url;
    // Unset means per-user data and cache folders named after the application's identifier; when
    // set, the cache goes in its "cache" subfolder. Ignored for an incognito window.
    std::optional<std::string> data_directory;
    std::optional<bool> background_throttling;
};

}  // namespace cvn::config
