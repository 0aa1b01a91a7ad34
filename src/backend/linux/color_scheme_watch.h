#pragma once
// The light or dark variant the program draws in, chosen from what the desktop says (the settings
// portal's colour scheme over the session bus, the GTK theme) and applied to the whole toolkit
// through its dark-variant preference, which the engine also reads for the pages'
// prefers-color-scheme. Follows the desktop when it changes. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "backend/linux/glib_ptr.h"
#include "platform/window.h"
#include "webview/color_scheme.h"

namespace cvn::backend::linux {

class ColorSchemeWatch {
public:
    using Listener = std::function<void(platform::Theme)>;

    // Made, and the choice applied, on first use; lives as long as the process.
    static ColorSchemeWatch& instance();
    ColorSchemeWatch(const ColorSchemeWatch&) = delete;
    ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

    platform::Theme theme() const { return theme_; }

    // Hears each change of the choice until it goes.
    class Subscription {
    public:
        Subscription() = default;
        explicit Subscription(int id) : id_(id) {}
        Subscription(Subscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset();

    private:
        int id_ = 0;
    };
    Subscription subscribe(Listener listener);

private:
    ColorSchemeWatch();
    void apply();
    static void on_theme_name(GObject* settings, GParamSpec* property, gpointer self);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_setting_changed(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* signal, GVariant* parameters, gpointer self);

    webview::DesktopAppearance desktop_;
    platform::Theme theme_ = platform::Theme::dark;
    std::map<int, Listener> listeners_;
    int next_id_ = 1;
    GObjectPtr<GDBusConnection> bus_;
};

}  // namespace cvn::backend::linux
