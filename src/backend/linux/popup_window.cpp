#include "backend/linux/popup_window.h"

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* /*action*/, gpointer /*data*/) {
    return create_popup_view(view);
}

void on_title(WebKitWebView* view, GParamSpec* /*pspec*/, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

void on_close(WebKitWebView* view, gpointer /*data*/) {
    if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
        gtk_widget_destroy(window);
    }
}

void on_ready_to_show(WebKitWebView* view, gpointer /*data*/) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : kDefaultWidth,
                                geometry.height > 0 ? geometry.height : kDefaultHeight);
    if (geometry.x > 0 || geometry.y > 0) gtk_window_move(GTK_WINDOW(window), geometry.x, geometry.y);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    on_title(view, nullptr, window);
    // The view lives inside the window from here on, so the window outlives every signal it sends.
    g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title), window, G_CONNECT_DEFAULT);
    gtk_widget_show_all(window);
}

}  // namespace

GtkWidget* create_popup_view(WebKitWebView* opener) {
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                              webkit_web_view_get_settings(opener), "user-content-manager",
                                              content.get(), nullptr));
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
    return view;
}

}  // namespace cvn::backend::linux
