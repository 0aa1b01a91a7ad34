#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/linux/drop_target.h"
#include "backend/linux/glib_ptr.h"
#include "backend/linux/load_recovery.h"
#include "backend/linux/origin_bar.h"
#include "backend/linux/popup_window.h"
#include "platform/web_view_setup.h"
#include "platform/window.h"
#include "webview/top_navigation.h"
#include "webview/web_view_settings.h"
#include "webview/web_view_state.h"

namespace cvn::config {
class Config;
struct WindowConfig;
}  // namespace cvn::config

namespace cvn::backend::linux {

// One WebKitWebView and everything the application sets up on it. Holds its own reference on the
// widget, so the view outlives a container that drops it; every handler is disconnected before
// this object goes away. Main thread only.
class WebKitView final : public platform::WebView, public std::enable_shared_from_this<WebKitView> {
public:
    // Fails with the engine's error, or when the engine cannot run (after telling the user).
    static Result<std::shared_ptr<WebKitView>> create(const config::Config& config, const config::WindowConfig& window,
                                                      platform::WebViewSetup hooks);
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    std::string_view label() const override { return label_; }
    std::uint64_t document() const override { return document_; }
    std::string url() const override;
    // Fails once the view is destroyed.
    Result<void> evaluate_script(std::string_view script) override;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    // The bar that names a page off the service, for the window to place above widget().
    GtkWidget* origin_bar() const { return origin_bar_ ? origin_bar_->widget() : nullptr; }
    webview::WebViewState state() const { return state_; }
    bool alive() const { return state_ != webview::WebViewState::destroyed; }
    void load(const std::string& url);
    // Called once when the page closes its window; the view is destroyed by then.
    void on_page_close(std::function<void()> handler) { on_page_close_ = std::move(handler); }
    // Gives up the widget; evaluate_script fails from here on.
    void destroy();

    // The application's object behind an engine view, if it made that view.
    static std::weak_ptr<platform::WebView> find(WebKitWebView* view);

private:
    WebKitView(const config::Config& config, std::string label, platform::WebViewSetup hooks);
    Result<void> build(const config::WindowConfig& window);

    static gboolean on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags errors, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void on_close(WebKitWebView* view, gpointer self);
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_pinch(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                    WebKitHitTestResult* hit, gpointer self);
    void note_navigation(WebKitNavigationAction* action);
    bool refuses_main_response(WebKitResponsePolicyDecision* decision);
    // `faults`: what the engine found, replaced by what the build's authority found where it was asked.
    bool trust_service_certificate(const char* uri, GTlsCertificate* certificate, webview::CertificateFaults& faults);
    void hand_over_drop(std::vector<std::string> paths, int x, int y);

    const config::Config& config_;
    std::string label_;
    platform::WebViewSetup hooks_;
    webview::WebViewSettings settings_;
    webview::WebViewState state_ = webview::WebViewState::not_created;
    bool proxied_ = false;        // the engine reaches the network through a configured proxy
    std::uint64_t document_ = 0;  // counts committed top-level documents
    std::string start_url_;
    webview::TopNavigationRule top_rule_;
    // What the engine said of the navigations it asked about last, newest at the back; the top
    // document's is among them when its load starts (frames' navigations are asked about alike).
    std::deque<std::pair<std::string, webview::TopNavigation>> navigations_;
    bool application_load_ = false;     // the top-level load under way is the program's own
    std::string top_origin_;            // of the document shown
    std::uint64_t refusal_logged_ = 0;  // the document for which a refused navigation was logged
    std::function<void()> on_page_close_;
    // While the files of a drop are read; shared with the thread that reads them.
    std::shared_ptr<std::atomic<bool>> reading_drop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const PopupDefaults> popups_;  // for the windows the page opens
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    std::unique_ptr<DropTarget> drop_;        // its handlers are on view_
    std::unique_ptr<LoadRecovery> recovery_;  // and so are these
    std::unique_ptr<OriginBar> origin_bar_;   // its button loads into view_
    std::vector<SignalConnection> signals_;   // on view_ and content_; after all their handlers read, so they go first
};

}  // namespace cvn::backend::linux
