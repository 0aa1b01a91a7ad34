/*
 * Builds a GTK window around a web view, turns toolkit signals into platform window events for one
 * handler, and answers the browser keys before the page gets them. create() applies the settings,
 * connects the signals, then makes and loads the view before anything is shown. Signal handlers,
 * the theme subscription and the idle that removes a closed page all hold a plain pointer to the
 * window object, so release() cuts them off before it takes the widgets apart. The find bar shares
 * the view's column and must go before the view.
 */
#include "backend/linux/gtk_window.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "backend/linux/callback_guard.h"
#include "backend/linux/color_scheme_watch.h"
#include "config/config.h"
#include "webview/browser_keys.h"

namespace cvn::backend::linux {
namespace {

std::string css_color(const config::Rgba& c) {
    // Not std::to_string of a double: it writes the process locale's decimal mark, and under de_DE
    // "1,000000" breaks the rule, so the window would keep the theme's background.
    char alpha[32];
    // Scales 0 to 255 down to CSS's 0 to 1, so 51 becomes "0.2" and 255 becomes "1". to_chars
    // ignores the locale and writes no terminator, hence the string is built from the written
    // range.
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, c.alpha / 255.0);
    return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::string(alpha, written.ptr) + ")";
}

// A provider added to one widget's style context applies to that widget alone, so the colour does
// not spread to its children. The context keeps its own reference, and the one adopted here is
// dropped on return.
void apply_background(GtkWidget* window, const config::Rgba& color) {
    GObjectPtr<GtkCssProvider> css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    const std::string rule = "window { background-color: " + css_color(color) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Every stored size, so the task list and the window switcher need not scale; the default window
// icon alone when none of them decodes.
void set_icons(GtkWindow* window, const config::Config& config) {
    std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
    for (const platform::IconImage& image : config.icon_images) {
        auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) continue;
        const auto* bytes = reinterpret_cast<const guchar*>(image.png.data());
        // An image that fails to decode is skipped, and the others are still used.
        if (!gdk_pixbuf_loader_write(loader.get(), bytes, image.png.size(), nullptr) ||
            !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            continue;
        }
        // The loader owns the pixbuf it returns; the added reference keeps it alive once the
        // loader goes at the end of this pass.
        if (auto pixbuf = GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()))) {
            pixbufs.push_back(std::move(pixbuf));
        }
    }
    // The pixels are 8-bit RGBA with no padding between rows, so a row takes four bytes per pixel:
    // 128 bytes for an icon 32 wide.
    if (pixbufs.empty() && config.default_window_icon) {
        const platform::RgbaImage& icon = *config.default_window_icon;
        // Borrows the configuration's pixels, which outlive every window.
        pixbufs.push_back(GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB,
                                                                                TRUE, 8, icon.width, icon.height,
                                                                                icon.width * 4, nullptr, nullptr)));
    }
    GList* list = nullptr;
    // Prepending from the back keeps the configured order without walking the list for each
    // append.
    for (auto it = pixbufs.rbegin(); it != pixbufs.rend(); ++it) list = g_list_prepend(list, it->get());
    gtk_window_set_icon_list(window, list);  // adds references of its own
    // Frees the list's nodes only; the vector still owns its references to the pixbufs.
    g_list_free(list);
}

// Logical to device pixels: 800 at scale 2 gives 1600. Negative sizes become 0 first, as the cast
// to unsigned would turn them into huge ones.
std::uint32_t physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(logical, 0) * scale); }

}  // namespace

// Returns a window whose page is already loading, or the view's error with the half-made window
// destroyed. The object is on the heap from the start, so the pointers given to the callbacks stay
// valid when its ownership moves to the caller.
Result<std::unique_ptr<platform::Window>> GtkAppWindow::create(const config::Config& config,
                                                               const config::WindowConfig& settings,
                                                               platform::WebViewSetup hooks,
                                                               platform::WindowEventHandler on_event) {
    std::unique_ptr<GtkAppWindow> self(new GtkAppWindow(settings.label, std::move(on_event)));
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = widget;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
    GdkGeometry hints{};
    int mask = 0;
    // One bound may be given without the other: a minimum width of 400 alone gives 400 by 0, which
    // leaves the height free.
    if (settings.min_width || settings.min_height) {
        hints.min_width = static_cast<int>(settings.min_width.value_or(0));
        hints.min_height = static_cast<int>(settings.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_width || settings.max_height) {
        // GTK needs both maximums once the hint is set, so the missing one gets a value too large
        // to matter (32767).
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
    // A position needs both coordinates; with only one of them the setting has no effect.
    if (settings.x && settings.y) gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
    if (settings.background_color) apply_background(widget, *settings.background_color);

    self->signals_.emplace_back(widget, "delete-event", G_CALLBACK(on_delete), self.get());
    self->signals_.emplace_back(widget, "destroy", G_CALLBACK(on_destroy), self.get());
    self->signals_.emplace_back(widget, "configure-event", G_CALLBACK(on_configure), self.get());
    self->signals_.emplace_back(widget, "focus-in-event", G_CALLBACK(on_focus), self.get());
    self->signals_.emplace_back(widget, "focus-out-event", G_CALLBACK(on_focus), self.get());
    self->signals_.emplace_back(widget, "notify::scale-factor", G_CALLBACK(on_scale), self.get());
    // Chosen before the page loads, so that its first paint has the right colour scheme.
    ColorSchemeWatch& scheme = ColorSchemeWatch::instance();
    self->theme_ = scheme.theme();
    self->theme_watch_ = scheme.subscribe([window = self.get()](platform::Theme theme) { window->on_theme(theme); });

    auto view = WebKitView::create(config, settings, std::move(hooks));
    if (!view) {
        // Disconnected before the widget is destroyed, so the handler hears of no "destroyed"
        // event for a window its caller never received. Clearing window_ then makes the
        // destructor's release() return early instead of destroying the widget twice.
        self->signals_.clear();
        self->window_ = nullptr;
        gtk_widget_destroy(widget);
        return std::unexpected(view.error());
    }
    self->view_ = std::move(*view);
    // The page closed itself: the view leaves the window, which stays as it is. Done from an idle
    // so the engine is not inside its own signal when the widget goes.
    self->view_->on_page_close([window = self.get()] {
        // One pending idle is enough however often the page asks. Holding its id lets release()
        // remove it before the object goes.
        if (!window->remove_view_source_) {
            window->remove_view_source_ = SourceId(g_idle_add(remove_closed_view, window));
        }
    });
    // Loading first lets the engine start its processes and connect while the rest of the window
    // (icons, mapping) is made.
    self->view_->load(settings.url);
    set_icons(window, config);
    // The find bar joins the column the first time it is asked for (`find_bar`).
    self->column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(self->column_), self->view_->origin_bar(), FALSE, FALSE, 0);
    // The view alone expands, so it takes all the height that the bars leave.
    gtk_box_pack_start(GTK_BOX(self->column_), self->view_->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), self->column_);
    gtk_widget_show(self->column_);
    // A handler on the toplevel runs before GTK passes the key to the focused widget, which is how
    // the browser keys come ahead of the page.
    self->signals_.emplace_back(widget, "key-press-event", G_CALLBACK(on_key), self.get());

    if (settings.maximized) gtk_window_maximize(window);
    if (settings.fullscreen) gtk_window_fullscreen(window);
    if (settings.visible) {
        gtk_widget_show_all(widget);
        if (settings.focus) gtk_window_present(window);
    } else {
        // The window itself stays hidden, but its content is marked visible, so showing the
        // toplevel later is enough.
        gtk_widget_show(self->view_->widget());
    }
    gtk_widget_grab_focus(self->view_->widget());
    return std::unique_ptr<platform::Window>(std::move(self));
}

GtkAppWindow::~GtkAppWindow() { release(); }

// The event is passed by reference because the handler can answer through it: on_delete reads
// close_prevented() afterwards.
void GtkAppWindow::report(platform::WindowEvent& event, const char* what) {
    guarded(what, [&] {
        if (on_event_) on_event_(*this, event);
    });
}

gboolean GtkAppWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    platform::WindowEvent event(platform::WindowEventKind::close_requested);
    self->report(event, "the window's close request");
    // TRUE stops GTK here and the window stays; FALSE lets it destroy the window, which leads to
    // on_destroy.
    return event.close_prevented() ? TRUE : FALSE;
}

// Only when the toolkit destroys the window itself: release() disconnects first.
void GtkAppWindow::on_destroy(GtkWidget* /*widget*/, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    platform::WindowEvent event(platform::WindowEventKind::destroyed);
    self->report(event, "the window's destruction");
    // GTK is already destroying the widget, so release() must find no window left to destroy. The
    // view object itself remains, which is why on_key asks it whether it is alive.
    self->window_ = nullptr;
    if (self->view_) self->view_->destroy();
}

// The window's new size and place on the screen (the client area's, in root coordinates).
gboolean GtkAppWindow::on_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    const platform::PhysicalSize size{physical(configure->width, scale), physical(configure->height, scale)};
    const platform::PhysicalPosition position{configure->x * scale, configure->y * scale};
    if (size != self->size_) {
        self->size_ = size;
        platform::WindowEvent event(platform::WindowEventKind::resized, size);
        self->report(event, "the window's new size");
    }
    if (position != self->position_) {
        self->position_ = position;
        platform::WindowEvent event(platform::WindowEventKind::moved, position);
        self->report(event, "the window's move");
    }
    return FALSE;  // the toolkit lays the window out as ever
}

// Serves both focus-in and focus-out; the event's own flag tells them apart.
gboolean GtkAppWindow::on_focus(GtkWidget* /*widget*/, GdkEventFocus* focus, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    platform::WindowEvent event(platform::WindowEventKind::focus_changed, platform::FocusChange{focus->in != 0});
    self->report(event, "the window's focus");
    return FALSE;
}

void GtkAppWindow::on_scale(GObject* widget, GParamSpec* /*property*/, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(widget));
    int width = 0;
    int height = 0;
    // A property change carries no size, so the logical size is read from the window: 800 by 600
    // going to scale 2 is reported as 1600 by 1200. size_ is left as it was, so a following
    // configure event still reports the resize.
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    const platform::PhysicalSize size{physical(width, scale), physical(height, scale)};
    platform::WindowEvent event(platform::WindowEventKind::scale_factor_changed,
                                platform::ScaleChange{static_cast<double>(scale), size});
    self->report(event, "the window's scale");
}

void GtkAppWindow::on_theme(platform::Theme theme) {
    // A notice that repeats the current theme is dropped, so the handler hears of changes only.
    if (theme == theme_) return;
    theme_ = theme;
    platform::WindowEvent event(platform::WindowEventKind::theme_changed, theme);
    report(event, "the desktop's theme");
}

gboolean GtkAppWindow::remove_closed_view(gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    // Returning G_SOURCE_REMOVE drops the source, so the owner has to forget the id first;
    // otherwise a later reset would remove a source that is gone.
    self->remove_view_source_.take();  // ends itself
    if (!self->view_) return G_SOURCE_REMOVE;
    // The widget leaves the column while view_ still exists, and only then is the view dropped.
    // The window stays open without a page.
    if (self->column_ != nullptr) gtk_container_remove(GTK_CONTAINER(self->column_), self->view_->widget());
    self->drop_view();
    return G_SOURCE_REMOVE;
}

// Made when first asked for: a window whose page is only read never pays for its widgets, nor for
// the icons, theme parts and fonts they load when the window is first measured.
FindBar& GtkAppWindow::find_bar() {
    if (!find_) {
        find_ = std::make_unique<FindBar>(WEBKIT_WEB_VIEW(view_->widget()));
        gtk_box_pack_start(GTK_BOX(column_), find_->widget(), FALSE, FALSE, 0);
        // Packing puts the bar after the view, at the bottom; moving it to index 0 places it above
        // the origin bar and the page.
        gtk_box_reorder_child(GTK_BOX(column_), find_->widget(), 0);
        gtk_widget_show(find_->widget());
    }
    return *find_;
}

// The find bar goes first because its destructor still calls the view's find controller. It holds
// its own reference to its widget, so taking that out of the column does not free it early.
void GtkAppWindow::drop_view() {
    if (find_ != nullptr && column_ != nullptr) gtk_container_remove(GTK_CONTAINER(column_), find_->widget());
    find_.reset();
    view_.reset();
}

// The browser keys, before the page sees them.
gboolean GtkAppWindow::on_key(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    webview::KeyPress press;
    // Shift or Caps Lock turns r into R; lowering the keyval makes both the same key, and Shift is
    // read separately from the modifiers below.
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_F5:
            press.key = webview::Key::f5;
            break;
        case GDK_KEY_r:
            press.key = webview::Key::r;
            break;
        case GDK_KEY_f:
            press.key = webview::Key::f;
            break;
        case GDK_KEY_p:
            press.key = webview::Key::p;
            break;
        case GDK_KEY_q:
            press.key = webview::Key::q;
            break;
        case GDK_KEY_w:
            press.key = webview::Key::w;
            break;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            press.key = webview::Key::left;
            break;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            press.key = webview::Key::right;
            break;
        default:
            return FALSE;
    }
    press.control = (event->state & GDK_CONTROL_MASK) != 0;
    press.shift = (event->state & GDK_SHIFT_MASK) != 0;
    press.alt = (event->state & GDK_MOD1_MASK) != 0;
    // The Super key can show up under either mask, depending on the keyboard's modifier map.
    press.super = (event->state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
    const auto action = webview::browser_action(press);
    // A listed key whose modifiers form no shortcut, such as a plain letter being typed, goes on
    // to the page.
    if (!action) return FALSE;
    // The window's own keys work with the page closed too.
    if (*action == webview::BrowserAction::close_window) {
        // The way the close button asks, so the window-event hook decides.
        gtk_window_close(GTK_WINDOW(self->window_));
        return TRUE;
    }
    if (*action == webview::BrowserAction::quit) {
        // Nothing is closed here; the handler is told of the request and what follows is up to it.
        platform::WindowEvent quit(platform::WindowEventKind::quit_requested);
        self->report(quit, "the quit key");
        return TRUE;
    }
    // The page may have closed itself or been destroyed with its widget; the remaining actions all
    // need it, so the key is passed on unused.
    if (!self->view_ || !self->view_->alive()) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(self->view_->widget());
    switch (*action) {
        case webview::BrowserAction::reload:
            webkit_web_view_reload(view);
            break;
        case webview::BrowserAction::reload_bypassing_cache:
            webkit_web_view_reload_bypass_cache(view);
            break;
        case webview::BrowserAction::go_back:
            // With no page to go back to, nothing happens, but the key is still consumed and the
            // page does not see it.
            if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
            break;
        case webview::BrowserAction::go_forward:
            if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
            break;
        case webview::BrowserAction::find:
            self->find_bar().open();
            break;
        case webview::BrowserAction::close_window:
        case webview::BrowserAction::quit:
            break;  // answered above
        case webview::BrowserAction::print: {
            auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
            // Returns once the print dialog has been closed; the operation is held until then.
            webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(self->window_));
            break;
        }
    }
    return TRUE;
}

// Takes the window down without reporting "destroyed". It can be called again, or after GTK
// destroyed the window, because window_ is null by then.
void GtkAppWindow::release() {
    // Comes before the early return: the idle may still be pending after GTK destroyed the window,
    // and it would then run with a pointer to a deleted object.
    remove_view_source_.reset();
    if (window_ == nullptr) return;
    GtkWidget* widget = std::exchange(window_, nullptr);
    theme_watch_.reset();
    // Must precede gtk_widget_destroy, which emits "destroy" and would otherwise run on_destroy in
    // the middle of this.
    signals_.clear();
    gtk_widget_hide(widget);
    // Done while the column still exists, since drop_view takes the find bar out of it; the column
    // itself goes with the toplevel below.
    drop_view();
    column_ = nullptr;
    gtk_widget_destroy(widget);
}

}  // namespace cvn::backend::linux
