/*
 * Builds the windows that pages open, in two steps: the engine's "create" signal gets a bare view
 * related to its opener, and "ready-to-show" later puts that view in a window with an origin bar.
 * The context menu's replacement entry takes both steps at once and then loads the link itself.
 * State travels on the GObjects: the view carries its PopupData and the window its OriginBar, each
 * freed with its owner. A popup has the same handlers as its siblings, so it can open further
 * popups, which share the same defaults.
 */
#include "backend/linux/popup_window.h"

#include <optional>

#include "backend/linux/callback_guard.h"
#include "backend/linux/glib_ptr.h"
#include "backend/linux/origin_bar.h"
#include "backend/linux/outside_navigation.h"
#include "backend/linux/spell_checking.h"
#include "webview/new_window_policy.h"
#include "webview/origin_notice.h"
#include "webview/popup_geometry.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kPopupKey = "cvn-popup";
constexpr const char* kOriginBarKey = "cvn-origin-bar";
constexpr const char* kOpenLinkInNewWindowLabel = "Open Link in New _Window";

// Held by each popup view: the shared defaults, and the window the popup was opened from, to
// centre on.
struct PopupData {
    std::shared_ptr<const PopupDefaults> defaults;
    // Measured when the popup is made; empty when the opener was not in a realized window.
    std::optional<webview::PopupRect> parent;
};

// Null for a view that new_popup_view did not make, so the signal handlers check the result before
// using it.
PopupData* popup_data(WebKitWebView* view) {
    return static_cast<PopupData*>(g_object_get_data(G_OBJECT(view), kPopupKey));
}

// Returning null tells the engine that no window is opened. The new view takes over this popup's
// defaults, while its parent rectangle is measured afresh from this popup's window.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer /*data*/) {
    PopupData* data = popup_data(view);
    return data ? create_popup_view(view, action, data->defaults) : nullptr;
}

// Returning FALSE leaves the decision to the engine; TRUE means it was settled here. Requests for
// a new window are left to the engine, whose "create" signal then reaches on_create.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer /*data*/) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    PopupData* data = popup_data(view);
    // Comes before the engine_shows test, which would let a Ctrl-clicked https link through and
    // load it in this popup.
    if (data != nullptr && opens_in_a_new_tab(data->defaults->open_outside, action)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (uri == nullptr || engine_shows(uri)) return FALSE;
    // Cancelled even when nobody takes the link, since the engine could only fail the load. The
    // offer's result therefore does not matter.
    webkit_policy_decision_ignore(decision);
    if (data != nullptr) offer_outside(data->defaults->open_outside, action);
    return TRUE;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* /*event*/, WebKitHitTestResult* hit,
                         gpointer /*data*/) {
    PopupData* data = popup_data(view);
    guarded("the context menu", [&] { adjust_link_menu(view, menu, hit, data ? data->defaults : nullptr); });
    // FALSE lets the engine show the menu, with the changes just made to it.
    return FALSE;
}

// The page's title; an untitled page is named by where it is from, never left unnamed.
void on_title(WebKitWebView* view, GParamSpec* /*pspec*/, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    if (title != nullptr && *title != '\0') {
        gtk_window_set_title(GTK_WINDOW(window), title);
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    const auto origin = webview::origin_to_show(uri ? uri : "", "");
    gtk_window_set_title(GTK_WINDOW(window), origin ? origin->c_str() : "");
}

// Every page a popup shows is named in its bar: the window may be of any site.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    // From the commit on, the view's URI is that of the page whose content is arriving, after any
    // redirects. Updating earlier would name a page not yet shown.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (auto* bar = static_cast<OriginBar*>(g_object_get_data(G_OBJECT(window), kOriginBarKey))) {
        const char* uri = webkit_web_view_get_uri(view);
        bar->show(webview::origin_to_show(uri ? uri : "", ""));
    }
    // Going from one untitled page to another need not change the title property, so
    // "notify::title" alone could leave the previous page's origin as the window's title.
    on_title(view, nullptr, window);
}

void on_close(WebKitWebView* view, gpointer /*data*/) {
    // For a view without a parent GTK returns the topmost widget, here the view itself, so the
    // type is checked before destroying anything.
    if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
        gtk_widget_destroy(window);
    }
}

// The window around a popup view, at the place and size `placed`.
void put_in_window(WebKitWebView* view, const webview::PopupRect& placed) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), placed.width, placed.height);
    gtk_window_move(GTK_WINDOW(window), placed.x, placed.y);
    auto* bar = new OriginBar(std::string(), {});
    // The window owns the OriginBar object, while the box below holds the bar's widget.
    g_object_set_data_full(G_OBJECT(window), kOriginBarKey, bar, [](gpointer p) { delete static_cast<OriginBar*>(p); });
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    // A view from the menu has loaded nothing yet and has no URI; on_load_changed fills in the bar
    // and title once its page commits.
    const char* uri = webkit_web_view_get_uri(view);
    bar->show(webview::origin_to_show(uri ? uri : "", ""));
    on_title(view, nullptr, window);
    // The view lives inside the window from here on, so the window outlives every signal it sends.
    g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title), window, G_CONNECT_DEFAULT);
    g_signal_connect_object(view, "load-changed", G_CALLBACK(on_load_changed), window, G_CONNECT_DEFAULT);
    gtk_widget_show_all(window);
}

void on_ready_to_show(WebKitWebView* view, gpointer /*data*/) {
    // Asked again for a view that has its window: it is that window's to show.
    if (GtkWidget* shown = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(shown)) {
        gtk_window_present(GTK_WINDOW(shown));
        return;
    }
    PopupData* data = popup_data(view);
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle asked{0, 0, 0, 0};
    // The size and place the page asked for are read at this signal, when the engine has them
    // ready; they are not yet known when the view is created.
    webkit_window_properties_get_geometry(properties, &asked);
    put_in_window(
        view, webview::popup_geometry({asked.x, asked.y, asked.width, asked.height}, data ? data->parent : std::nullopt,
                                      data ? data->defaults->width : 800, data ? data->defaults->height : 600));
}

// Gives the window's place and size on screen, or nothing when the view is unparented or its
// window is not realized and so has no place to report.
std::optional<webview::PopupRect> window_of(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top) || !gtk_widget_get_realized(top)) return std::nullopt;
    webview::PopupRect rect;
    gtk_window_get_position(GTK_WINDOW(top), &rect.x, &rect.y);
    gtk_window_get_size(GTK_WINDOW(top), &rect.width, &rect.height);
    return rect;
}

// A view related to `opener`, with the popup's handlers, not yet in a window.
GtkWidget* new_popup_view(WebKitWebView* opener, const std::shared_ptr<const PopupDefaults>& defaults) {
    // A fresh content manager, so scripts and message handlers registered on the opener's manager
    // do not reach the popup's pages.
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The engine requires a view returned from "create" to be related to its opener. The settings
    // object is shared, not copied: a later change to it applies to both views.
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                webkit_web_view_get_settings(opener), "user-content-manager", content.get(), nullptr));
    // Null defaults are replaced here, so PopupData::defaults is never null and the handlers test
    // only the PopupData pointer.
    auto* data = new PopupData{defaults ? defaults : std::make_shared<const PopupDefaults>(), window_of(opener)};
    g_object_set_data_full(G_OBJECT(view), kPopupKey, data, [](gpointer p) { delete static_cast<PopupData*>(p); });
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    check_spelling_once_typed(WEBKIT_WEB_VIEW(view));
    return view;
}

// What the menu's own "Open Link in New Window" acts on, kept by its action until the menu goes.
struct MenuLink {
    // Weak, so that an open menu does not keep a closed view alive.
    GWeakRef view;  // the view the menu was opened on
    std::shared_ptr<const PopupDefaults> defaults;
    std::string uri;
    // Either window or default_handler: adjust_link_menu adds no entry for nowhere.
    webview::NewWindowRoute route;
};

void open_menu_link(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
    auto* link = static_cast<MenuLink*>(data);
    guarded("the menu's new window", [&] {
        // g_weak_ref_get returns a new strong reference, or null once the view is gone. Adopting
        // it keeps the opener alive through this call and releases it at the end.
        auto view = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&link->view)));
        if (!view) return;
        if (link->route == webview::NewWindowRoute::default_handler) {
            // A person chose this entry for this link: it goes where a click on it goes.
            if (link->defaults && link->defaults->open_outside) link->defaults->open_outside(link->uri);
            return;
        }
        GtkWidget* popup = new_popup_view(view.get(), link->defaults);
        // The sizes are read from the popup's own data because link->defaults may be null, which
        // new_popup_view has made good.
        auto* data_of_popup = popup_data(WEBKIT_WEB_VIEW(popup));
        put_in_window(WEBKIT_WEB_VIEW(popup),
                      webview::popup_geometry({}, data_of_popup->parent, data_of_popup->defaults->width,
                                              data_of_popup->defaults->height));
        // Loaded last: put_in_window has connected "load-changed" by now, so the commit of this
        // page updates the bar and the title.
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(popup), link->uri.c_str());
    });
}

}  // namespace

GtkWidget* create_popup_view(WebKitWebView* opener, WebKitNavigationAction* action,
                             const std::shared_ptr<const PopupDefaults>& defaults) {
    // With null defaults the opener is empty, yet a link routed to default_handler is still
    // refused a window.
    if (keeps_out_of_a_window(defaults ? defaults->open_outside : platform::OutsideOpener(), action)) return nullptr;
    return new_popup_view(opener, defaults);
}

void adjust_link_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                      const std::shared_ptr<const PopupDefaults>& defaults) {
    if (hit == nullptr || !webkit_hit_test_result_context_is_link(hit)) return;
    const char* uri = webkit_hit_test_result_get_link_uri(hit);
    const std::string link = uri != nullptr ? uri : "";
    // The loop removes and inserts entries, which changes the menu's own list, so it walks a
    // shallow copy.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* it = items; it != nullptr; it = it->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(it->data);
        const WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
        if (stock == WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK && !webview::link_downloadable(link)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        if (stock != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) continue;
        const webview::NewWindowRoute route = webview::route_menu_new_window(link);
        // Looked up in the live list and before the removal, since earlier removals shift it: with
        // the download entry at 1 and this one at 2, dropping the first leaves this at 1, where
        // its replacement goes.
        const gint position = g_list_index(webkit_context_menu_get_items(menu), item);
        webkit_context_menu_remove(menu, item);
        if (route == webview::NewWindowRoute::nowhere) continue;
        // The engine's own entry asks the page's window machinery, which a mail link never reaches
        // and which would show the window before the link is in it.
        auto* data = new MenuLink{{}, defaults, link, route};
        // A GWeakRef is registered by its address, so it is initialised in the heap object where
        // it stays, not before being moved there.
        g_weak_ref_init(&data->view, view);
        auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("open-link-in-new-window", nullptr));
        g_signal_connect_data(
            action.get(), "activate", G_CALLBACK(open_menu_link), data,
            [](gpointer p, GClosure* /*closure*/) {
                auto* done = static_cast<MenuLink*>(p);
                // Unregisters the weak reference before its memory goes; otherwise the view would
                // later write to freed memory.
                g_weak_ref_clear(&done->view);
                delete done;
            },
            G_CONNECT_DEFAULT);
        // The menu item keeps its own reference to the action. When the last one goes, the
        // signal's closure is destroyed and the MenuLink with it, whether or not the entry was
        // chosen.
        webkit_context_menu_insert(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), kOpenLinkInNewWindowLabel, nullptr),
            position);
    }
    // Frees the copied list nodes only; the items were never owned here.
    g_list_free(items);
}

}  // namespace cvn::backend::linux
