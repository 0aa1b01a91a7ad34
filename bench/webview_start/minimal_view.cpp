// The baseline: a window with one web view loading the URL it is given, nothing else. The demo
// service's certificate comes from a private authority, so certificate errors are ignored here.
//
//   webview_start_minimal [--hide-after-load] [--no-acceleration]
//                         [--cache-model=viewer|browser] [--memory-limit=MB] URL
//
// The options exist for measuring: the window unmapped once the page has loaded (the idle cost of
// a hidden window), and the engine's memory choices one at a time, on the engine alone.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

namespace {

// A second after the load, so that the page has painted its first frames, as a window that a
// person hides has.
void hide_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    if (event == WEBKIT_LOAD_FINISHED) {
        g_timeout_add_seconds(
            1,
            [](gpointer data) {
                gtk_widget_hide(GTK_WIDGET(data));
                return G_SOURCE_REMOVE;
            },
            window);
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(hide_when_loaded), window);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool hide = false, no_acceleration = false;
    const char* cache_model = nullptr;
    unsigned memory_limit = 0;
    const char* url = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hide-after-load") == 0) {
            hide = true;
        } else if (std::strcmp(argv[i], "--no-acceleration") == 0) {
            no_acceleration = true;
        } else if (std::strncmp(argv[i], "--cache-model=", 14) == 0) {
            cache_model = argv[i] + 14;
        } else if (std::strncmp(argv[i], "--memory-limit=", 15) == 0) {
            memory_limit = static_cast<unsigned>(std::strtoul(argv[i] + 15, nullptr, 10));
        } else if (url == nullptr && argv[i][0] != '-') {
            url = argv[i];
        } else {
            url = nullptr;
            break;
        }
    }
    if (url == nullptr) {
        g_printerr(
            "usage: %s [--hide-after-load] [--no-acceleration] [--cache-model=viewer|browser] "
            "[--memory-limit=MB] URL\n",
            argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitMemoryPressureSettings* pressure = nullptr;
    if (memory_limit != 0) {
        pressure = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(pressure, memory_limit);
        webkit_website_data_manager_set_memory_pressure_settings(pressure);
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(nullptr);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                    "memory-pressure-settings", pressure, nullptr));
    if (cache_model != nullptr) {
        webkit_web_context_set_cache_model(context, std::strcmp(cache_model, "viewer") == 0
                                                        ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                        : WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    if (no_acceleration) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (hide) g_signal_connect(view, "load-changed", G_CALLBACK(hide_when_loaded), window);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_main();
    return 0;
}
