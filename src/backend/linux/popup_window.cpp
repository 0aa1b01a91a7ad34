#include "backend/linux/popup_window.h"

#include <optional>

#include "backend/linux/glib_ptr.h"
#include "backend/linux/outside_navigation.h"
#include "backend/linux/spell_checking.h"
#include "webview/popup_geometry.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kPopupKey = "cvn-popup";

// Held by each popup view: the shared defaults, and the window the popup was opened from, to
// centre on.
struct PopupData {
    std::shared_ptr<const PopupDefaults> defaults;
    std::optional<webview::PopupRect> parent;
};

PopupData* popup_data(WebKitWebView* view) {
    return static_cast<PopupData*>(g_object_get_data(G_OBJECT(view), kPopupKey));
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer /*data*/) {
    PopupData* data = popup_data(view);
    return data ? create_popup_view(view, action, data->defaults) : nullptr;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer /*data*/) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || engine_shows(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (PopupData* data = popup_data(view)) offer_outside(data->defaults->open_outside, action);
    return TRUE;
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
    PopupData* data = popup_data(view);
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle asked{0, 0, 0, 0};
    webkit_window_properties_get_geometry(properties, &asked);
    const webview::PopupRect placed =
        webview::popup_geometry({asked.x, asked.y, asked.width, asked.height}, data ? data->parent : std::nullopt,
                                data ? data->defaults->width : 800, data ? data->defaults->height : 600);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), placed.width, placed.height);
    gtk_window_move(GTK_WINDOW(window), placed.x, placed.y);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    on_title(view, nullptr, window);
    // The view lives inside the window from here on, so the window outlives every signal it sends.
    g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title), window, G_CONNECT_DEFAULT);
    gtk_widget_show_all(window);
}

std::optional<webview::PopupRect> window_of(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top) || !gtk_widget_get_realized(top)) return std::nullopt;
    webview::PopupRect rect;
    gtk_window_get_position(GTK_WINDOW(top), &rect.x, &rect.y);
    gtk_window_get_size(GTK_WINDOW(top), &rect.width, &rect.height);
    return rect;
}

}  // namespace

GtkWidget* create_popup_view(WebKitWebView* opener, WebKitNavigationAction* action,
                             const std::shared_ptr<const PopupDefaults>& defaults) {
    const char* uri = action ? webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)) : nullptr;
    if (defaults && uri != nullptr && !engine_shows(uri) && offer_outside(defaults->open_outside, action)) {
        return nullptr;
    }
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                webkit_web_view_get_settings(opener), "user-content-manager", content.get(), nullptr));
    auto* data = new PopupData{defaults ? defaults : std::make_shared<const PopupDefaults>(), window_of(opener)};
    g_object_set_data_full(G_OBJECT(view), kPopupKey, data, [](gpointer p) { delete static_cast<PopupData*>(p); });
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
    check_spelling_once_typed(WEBKIT_WEB_VIEW(view));
    return view;
}

}  // namespace cvn::backend::linux
