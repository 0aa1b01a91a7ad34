#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/linux/color_scheme_watch.h"
#include "backend/linux/find_bar.h"
#include "backend/linux/glib_ptr.h"
#include "backend/linux/web_kit_view.h"
#include "platform/event_loop.h"

namespace cvn::backend::linux {

// A GtkWindow hosting one web view. Owns the widget; signal handlers are disconnected before the
// object they point at goes away.
class GtkAppWindow final : public platform::Window {
public:
    static Result<std::unique_ptr<platform::Window>> create(const config::Config& config,
                                                            const config::WindowConfig& window,
                                                            platform::WebViewSetup hooks,
                                                            platform::WindowEventHandler on_event);
    ~GtkAppWindow() override;

    std::string_view label() const override { return label_; }
    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    void use_activation_token(std::string_view token) override;
    platform::WebView* web_view() override { return view_ && view_->alive() ? view_.get() : nullptr; }
    void release() override;

private:
    GtkAppWindow(std::string label, platform::WindowEventHandler on_event)
        : label_(std::move(label)), on_event_(std::move(on_event)) {}
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean remove_closed_view(gpointer self);
    static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void on_scale(GObject* widget, GParamSpec* property, gpointer self);
    void on_theme(platform::Theme theme);
    // Hands `event` to the application; nothing thrown there reaches GTK.
    void report(platform::WindowEvent& event, const char* what);
    FindBar& find_bar();  // view_ and column_ must be there
    void drop_view();
    Result<GtkWindow*> alive_window() const;

    std::string label_;
    platform::WindowEventHandler on_event_;
    GtkWidget* window_ = nullptr;       // owned by GTK's toplevel list until destroyed
    GtkWidget* column_ = nullptr;       // in window_: the find bar above the view
    std::shared_ptr<WebKitView> view_;  // the bridge holds weak references to it
    std::unique_ptr<FindBar> find_;     // once asked for; drives view_'s find controller, so goes before it
    // What was last reported, so that only changes are.
    std::optional<platform::PhysicalSize> size_;
    std::optional<platform::PhysicalPosition> position_;
    platform::Theme theme_ = platform::Theme::light;
    // After what their callbacks read, so they go first.
    SourceId remove_view_source_;
    std::vector<SignalConnection> signals_;  // on window_
    ColorSchemeWatch::Subscription theme_watch_;
};

}  // namespace cvn::backend::linux
