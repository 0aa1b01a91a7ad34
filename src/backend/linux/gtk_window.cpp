#include "backend/linux/gtk_window.h"

#include <charconv>
#include <string>
#include <utility>

#include "backend/linux/callback_guard.h"
#include "config/config.h"

namespace cvn::backend::linux {
namespace {

std::string css_color(const config::Rgba& c) {
    // Not std::to_string of a double: it writes the process locale's decimal mark, and under de_DE
    // "1,000000" breaks the rule, so the window would keep the theme's background.
    char alpha[32];
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, c.alpha / 255.0);
    return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::string(alpha, written.ptr) + ")";
}

void apply_background(GtkWidget* window, const config::Rgba& color) {
    GObjectPtr<GtkCssProvider> css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    const std::string rule = "window { background-color: " + css_color(color) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Result<std::unique_ptr<platform::Window>> GtkAppWindow::create(const config::Config& config, const config::WindowConfig& settings,
                                                     webview::WebViewSetup hooks, platform::WindowEventHandler on_event) {
    std::unique_ptr<GtkAppWindow> self(new GtkAppWindow(settings.label, std::move(on_event)));
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = widget;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
    GdkGeometry hints{};
    int mask = 0;
    if (settings.min_width || settings.min_height) {
        hints.min_width = static_cast<int>(settings.min_width.value_or(0));
        hints.min_height = static_cast<int>(settings.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_width || settings.max_height) {
        hints.max_width = static_cast<int>(settings.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<int>(settings.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_keep_below(window, settings.always_on_bottom);
    gtk_window_set_accept_focus(window, settings.focusable);
    gtk_window_set_focus_on_map(window, settings.focus);
    if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (settings.x && settings.y) gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
    if (settings.background_color) apply_background(widget, *settings.background_color);
    if (config.default_window_icon) {
        const platform::RgbaImage& icon = *config.default_window_icon;
        // The pixbuf borrows the configuration's pixels, which outlive every window.
        auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
            icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr));
        gtk_window_set_icon(window, pixbuf.get());
    }

    self->signals_.emplace_back(widget, "delete-event", G_CALLBACK(on_delete), self.get());
    self->signals_.emplace_back(widget, "destroy", G_CALLBACK(on_destroy), self.get());

    auto view = WebKitView::create(config, settings, std::move(hooks));
    if (!view) {
        self->signals_.clear();
        self->window_ = nullptr;
        gtk_widget_destroy(widget);
        return std::unexpected(view.error());
    }
    self->view_ = std::move(*view);
    // The page closed itself: the view leaves the window, which stays as it is. Done from an idle
    // so the engine is not inside its own signal when the widget goes.
    self->view_->on_page_close([window = self.get()] {
        if (!window->remove_view_source_) {
            window->remove_view_source_ = SourceId(g_idle_add(remove_closed_view, window));
        }
    });
    gtk_container_add(GTK_CONTAINER(widget), self->view_->widget());

    if (settings.maximized) gtk_window_maximize(window);
    if (settings.fullscreen) gtk_window_fullscreen(window);
    if (settings.visible) {
        gtk_widget_show_all(widget);
        if (settings.focus) gtk_window_present(window);
    } else {
        gtk_widget_show(self->view_->widget());
    }
    self->view_->load(settings.url);
    return std::unique_ptr<platform::Window>(std::move(self));
}

GtkAppWindow::~GtkAppWindow() { release(); }

gboolean GtkAppWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    platform::WindowEvent event(platform::WindowEventKind::close_requested);
    guarded("the window's close request", [&] {
        if (self->on_event_) self->on_event_(*self, event);
    });
    return event.close_prevented() ? TRUE : FALSE;
}

void GtkAppWindow::on_destroy(GtkWidget* /*widget*/, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    self->window_ = nullptr;
    if (self->view_) self->view_->destroy();
}

gboolean GtkAppWindow::remove_closed_view(gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    self->remove_view_source_.take();  // ends itself
    if (!self->view_) return G_SOURCE_REMOVE;
    if (self->window_ != nullptr) gtk_container_remove(GTK_CONTAINER(self->window_), self->view_->widget());
    self->view_.reset();
    return G_SOURCE_REMOVE;
}

void GtkAppWindow::release() {
    remove_view_source_.reset();
    if (window_ == nullptr) return;
    GtkWidget* widget = std::exchange(window_, nullptr);
    signals_.clear();
    gtk_widget_hide(widget);
    view_.reset();
    gtk_widget_destroy(widget);
}

}  // namespace cvn::backend::linux
