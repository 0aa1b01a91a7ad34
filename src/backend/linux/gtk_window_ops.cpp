// Window operations used by the shell: restore, show, hide and focus. Each reports failure as a
// value, which the shell discards.

#include <gdk/gdkx.h>

#include <string>

#include "backend/linux/gtk_window.h"

namespace cvn::backend::linux {

Result<GtkWindow*> GtkAppWindow::alive_window() const {
    if (window_ == nullptr) return fail("the window no longer exists");
    return GTK_WINDOW(window_);
}

Result<void> GtkAppWindow::unminimize() {
    auto window = alive_window();
    if (!window) return std::unexpected(window.error());
    gtk_window_deiconify(*window);
    return {};
}

Result<void> GtkAppWindow::show() {
    auto window = alive_window();
    if (!window) return std::unexpected(window.error());
    gtk_widget_show(GTK_WIDGET(*window));
    return {};
}

Result<void> GtkAppWindow::hide() {
    auto window = alive_window();
    if (!window) return std::unexpected(window.error());
    gtk_widget_hide(GTK_WIDGET(*window));
    return {};
}

Result<void> GtkAppWindow::set_focus() {
    auto window = alive_window();
    if (!window) return std::unexpected(window.error());
    GtkWidget* widget = GTK_WIDGET(*window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gtk_widget_get_visible(widget) || gdk_window == nullptr) return fail("the window is not visible");
    if ((gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) == 0 && gtk_window_is_active(*window)) {
        return {};
    }
    // Focus-stealing prevention compares timestamps: a real user event's time is best, the X
    // server's current time is the next best.
    guint32 time = gtk_get_current_event_time();
    if (time == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(*window, time);
    return {};
}

void GtkAppWindow::use_activation_token(std::string_view token) {
    auto window = alive_window();
    if (!window || token.empty()) return;
    // On X11 the token is a startup notification id: GTK takes the user time it carries for the
    // window, so the window manager lets the next present through.
    const std::string id(token);
    gtk_window_set_startup_id(*window, id.c_str());
}

}  // namespace cvn::backend::linux
