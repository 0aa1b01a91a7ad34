#include "backend/linux/web_kit_view.h"

#include <glib/gstdio.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "backend/linux/application_load.h"
#include "backend/linux/callback_guard.h"
#include "backend/linux/download_saver.h"
#include "backend/linux/dropped_files.h"
#include "backend/linux/main_thread.h"
#include "backend/linux/missing_engine_dialog.h"
#include "backend/linux/outside_navigation.h"
#include "backend/linux/popup_window.h"
#include "backend/linux/scheme_router.h"
#include "backend/linux/spell_checking.h"
#include "backend/linux/tls_verification.h"
#include "backend/linux/web_runtime.h"
#include "config/config.h"
#include "page_scripts.h"
#include "webview/browser_environment.h"
#include "webview/document_scripts.h"
#include "webview/origin_notice.h"
#include "webview/service_certificate.h"

namespace cvn::backend::linux {
namespace {

// The message handler lives in a world of its own: page scripts cannot see it, only the bridge
// world's scripts, which hold the invoke key and forward the shim's messages with the frame's
// origin and URL.
constexpr const char* kMessageWorld = "cvn-bridge";
constexpr const char* kMessageHandler = "cvnIpc";
constexpr const char* kViewKey = "cvn-web-view";
// Navigations remembered for the top-level load that starts next: enough for a page's frames
// loading at the same moment, and bounded whatever they do. One forgotten is refused.
constexpr std::size_t kNavigationsRemembered = 64;
// How much of a refused address the log quotes.
constexpr std::size_t kLoggedAddressLength = 120;

// Creates `path` (and its parents) private to the user.
Result<void> make_private_folder(const std::string& path) {
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
        return fail("cannot create " + path + ": " + g_strerror(errno), errno);
    if (g_chmod(path.c_str(), 0700) != 0) return fail("cannot protect " + path + ": " + g_strerror(errno), errno);
    return {};
}

std::string user_language() {
    const gchar* const* names = g_get_language_names();
    return names != nullptr && names[0] != nullptr ? webview::locale_name(names[0]) : std::string();
}

WebKitCacheModel engine_cache_model(webview::CacheModel model) {
    switch (model) {
        case webview::CacheModel::document_viewer:
            return WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
        case webview::CacheModel::document_browser:
            return WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
        case webview::CacheModel::web_browser:
            break;
    }
    return WEBKIT_CACHE_MODEL_WEB_BROWSER;
}

// One engine context per profile folder, shared by every view that uses the folder.
Result<WebKitWebContext*> context_for(const config::Config& config, const webview::WebViewSettings& settings,
                                      const webview::BrowserEnvironment& environment,
                                      const std::shared_ptr<platform::BridgeEndpoint>& bridge,
                                      const std::shared_ptr<platform::DownloadHandler>& downloads) {
    static std::map<std::string, GObjectPtr<WebKitWebContext>> contexts;
    static int ephemeral = 0;
    const std::string key = settings.incognito ? "incognito:" + std::to_string(ephemeral++)
                                               : "profile:" + settings.data_directory.value_or(std::string());
    if (auto it = contexts.find(key); it != contexts.end()) return it->second.get();

    GObjectPtr<WebKitWebsiteDataManager> manager;
    if (settings.incognito) {
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    } else {
        const std::string data =
            settings.data_directory.value_or(std::string(g_get_user_data_dir()) + "/" + config.identifier);
        const std::string cache =
            settings.data_directory ? data + "/cache" : std::string(g_get_user_cache_dir()) + "/" + config.identifier;
        if (auto ok = make_private_folder(data); !ok) return std::unexpected(ok.error());
        if (auto ok = make_private_folder(cache); !ok) return std::unexpected(ok.error());
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager.get());
        const std::string cookie_file = data + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    if (environment.proxy) {
        const std::string uri = environment.proxy->uri();
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(uri.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_cache_model(context.get(), engine_cache_model(settings.cache_model));
    if (!environment.language.empty()) {
        const gchar* languages[] = {environment.language.c_str(), nullptr};
        webkit_web_context_set_preferred_languages(context.get(), languages);
    }
    register_schemes(context.get(), config, bridge, &WebKitView::find);
    save_downloads(context.get(), downloads);
    WebKitWebContext* raw = context.get();
    contexts.emplace(key, std::move(context));
    return raw;
}

GdkRGBA to_gdk(const config::Rgba& c) {
    return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

void add_script(WebKitUserContentManager* content, const std::string& text, const char* world) {
    WebKitUserScript* script =
        world == nullptr
            ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// Allows `certificate` for the site's host on `context` when the rule allows it: the chain was
// presented by the service host over https and verifies against the build's authority for exactly
// that host and port. The engine then trusts it for that host on every port. `found`, when given,
// receives what the verification found, if it ran.
bool allow_service_certificate(WebKitWebContext* context, const config::Config& config,
                               const webview::CertificateSite& site, GTlsCertificate* certificate,
                               webview::CertificateFaults* found = nullptr) {
    const webview::ServiceCertificateRule rule(config);
    if (!rule.covers(site)) return false;
    const std::string host(site.host);
    const webview::CertificateFaults faults =
        verify_with_authority(certificate, config.service_ca_pem, host, static_cast<guint16>(site.port));
    if (found != nullptr) *found = faults;
    if (rule.decide(site, faults) != webview::CertificateVerdict::allowed) return false;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    return true;
}

// The first load of the service would fail the engine's own verification, be checked against the
// build's authority and be loaded again. Fetching the service's certificate ahead, over a
// connection of our own while the engine starts its processes, lets the same check allow it before
// the engine connects. Whatever this connection sees, only a certificate that passes that check is
// allowed; when it is late or fails, the engine's error path does the same check.
struct CertificateCheck {
    GObjectPtr<WebKitWebContext> context;
    const config::Config* config;
    std::string host;
    int port;
    GObjectPtr<GIOStream> connection;  // the TLS one, while its handshake runs
};

gboolean on_ahead_certificate(GTlsConnection* /*connection*/, GTlsCertificate* certificate,
                              GTlsCertificateFlags /*errors*/, gpointer data) {
    const auto* check = static_cast<const CertificateCheck*>(data);
    // Accepted or not, nothing is sent over this connection.
    return allow_service_certificate(check->context.get(), *check->config, {"https", check->host, check->port},
                                     certificate);
}

void on_ahead_handshake(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CertificateCheck> check(static_cast<CertificateCheck*>(data));
    g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr);
    g_signal_handlers_disconnect_by_data(source, check.get());
    g_io_stream_close(check->connection.get(), nullptr, nullptr);
}

void on_ahead_connected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CertificateCheck> check(static_cast<CertificateCheck*>(data));
    auto client = GObjectPtr<GSocketClient>::adopt(G_SOCKET_CLIENT(source));
    auto plain = GObjectPtr<GSocketConnection>::adopt(g_socket_client_connect_finish(client.get(), result, nullptr));
    if (!plain) return;
    auto identity = GObjectPtr<GSocketConnectable>::adopt(
        g_network_address_new(check->host.c_str(), static_cast<guint16>(check->port)));
    // No certificate database: the toolkit's default one would parse every system authority into
    // this process and keep them for its life (some megabytes), and this connection trusts none of
    // them anyway. Without one every chain comes to accept-certificate, which checks it against the
    // build's authority alone.
    GErrorPtr error;
    auto* tls = static_cast<GIOStream*>(
        g_initable_new(g_tls_backend_get_client_connection_type(g_tls_backend_get_default()), nullptr, error.out(),
                       "base-io-stream", plain.get(), "server-identity", identity.get(), "database", nullptr, nullptr));
    if (tls == nullptr) {
        g_io_stream_close(G_IO_STREAM(plain.get()), nullptr, nullptr);
        return;
    }
    check->connection = GObjectPtr<GIOStream>::adopt(tls);
    g_signal_connect(tls, "accept-certificate", G_CALLBACK(on_ahead_certificate), check.get());
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr, on_ahead_handshake,
                                     check.release());
}

// Once per context, for a load of the service over https; only when the build carries an authority.
void check_service_certificate_ahead(WebKitWebContext* context, const config::Config& config, const std::string& url) {
    static std::set<WebKitWebContext*> checked;
    const auto parsed = GUriPtr::adopt(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return;
    const std::string host = g_uri_get_host(parsed.get()) ? g_uri_get_host(parsed.get()) : "";
    const int given_port = g_uri_get_port(parsed.get());
    const std::string scheme = g_uri_get_scheme(parsed.get());
    const int port = given_port == -1 ? 443 : given_port;
    if (!webview::ServiceCertificateRule(config).covers({scheme, host, port})) return;
    if (!checked.insert(context).second) return;

    auto* check = new CertificateCheck{GObjectPtr<WebKitWebContext>::retain(context), &config, host, port, {}};
    GSocketClient* client = g_socket_client_new();
    g_socket_client_connect_to_host_async(client, host.c_str(), static_cast<guint16>(port), nullptr, on_ahead_connected,
                                          check);
}

}  // namespace

Result<std::shared_ptr<WebKitView>> WebKitView::create(const config::Config& config, const config::WindowConfig& window,
                                                       platform::WebViewSetup hooks) {
    if (!web_runtime_available()) {
        show_missing_engine_dialog();
        return fail(std::string(kMissingEngineError));
    }
    if (!hooks.bridge) hooks.bridge = std::make_shared<platform::UnavailableBridge>();
    std::shared_ptr<WebKitView> self(new WebKitView(config, window.label, std::move(hooks)));
    if (auto ok = self->build(window); !ok) return std::unexpected(ok.error());
    g_object_set_data_full(G_OBJECT(self->view_.get()), kViewKey, new std::weak_ptr<platform::WebView>(self),
                           [](gpointer data) { delete static_cast<std::weak_ptr<platform::WebView>*>(data); });
    return self;
}

WebKitView::WebKitView(const config::Config& config, std::string label, platform::WebViewSetup hooks)
    : config_(config), label_(std::move(label)), hooks_(std::move(hooks)), top_rule_(config.start_url.origin()) {}

Result<void> WebKitView::build(const config::WindowConfig& window) {
    settings_ = webview::web_view_settings(window);
    start_url_ = window.url;
    popups_ = std::make_shared<const PopupDefaults>(
        PopupDefaults{static_cast<int>(window.width), static_cast<int>(window.height), hooks_.open_outside});
    auto environment = webview::browser_environment(window, user_language());
    if (!environment) return std::unexpected(environment.error());
    auto context = context_for(config_, settings_, *environment, hooks_.bridge, hooks_.downloads);
    proxied_ = environment->proxy.has_value();
    if (!context) return std::unexpected(context.error());

    // The view and its settings.
    content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), settings_.scripts);
    if (settings_.user_agent) webkit_settings_set_user_agent(settings.get(), settings_.user_agent->c_str());
    // Without developer extras the context menu has no Inspect entry and F12 / Ctrl+Shift+I do nothing.
    webkit_settings_set_enable_developer_extras(settings.get(), settings_.dev_tools);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), settings_.swipe_navigation);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), !environment->autoplay_without_gesture);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), settings_.accelerated_compositing
                                                                         ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
        "autoplay", environment->autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
        nullptr));
    GtkWidget* widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "settings", settings.get(),
                                "user-content-manager", content_.get(), "website-policies", policies.get(), nullptr));
    view_ = GObjectPtr<WebKitWebView>::sink(WEBKIT_WEB_VIEW(widget));
    check_spelling_once_typed(view_.get());
    if (settings_.background) {
        const GdkRGBA color = to_gdk(*settings_.background);
        webkit_web_view_set_background_color(view_.get(), &color);
    }
    if (!settings_.pinch_zoom) signals_.emplace_back(view_.get(), "event", G_CALLBACK(on_pinch), this);

    // The window's own page for failed loads first: a reload of that page is its to answer.
    recovery_ = std::make_unique<LoadRecovery>(view_.get(), config_.service_host);
    // Handlers: page close, loads, navigation, new windows, then the message channel.
    signals_.emplace_back(view_.get(), "close", G_CALLBACK(on_close), this);
    signals_.emplace_back(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    signals_.emplace_back(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    signals_.emplace_back(view_.get(), "create", G_CALLBACK(on_create), this);
    signals_.emplace_back(view_.get(), "context-menu", G_CALLBACK(on_context_menu), this);
    signals_.emplace_back(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), this);
    const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
    signals_.emplace_back(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kMessageHandler,
                                                                           kMessageWorld);
    if (settings_.drag_drop) {
        drop_ = std::make_unique<DropTarget>(
            widget, hooks_.on_drag_drop,
            [this](std::vector<std::string> paths, int x, int y) { hand_over_drop(std::move(paths), x, y); });
    }
    origin_bar_ =
        std::make_unique<OriginBar>(webview::back_to_service_label(config_.product_name), [this] { load(start_url_); });

    // Document-start scripts: the bridge world's keyed half and forwarder, then the page's scripts
    // in order.
    if (!hooks_.scripts.bridge.world.empty()) add_script(content_.get(), hooks_.scripts.bridge.world, kMessageWorld);
    add_script(content_.get(), std::string(scripts::kBackendLinuxWebMessageWorld), kMessageWorld);
    platform::DocumentScriptSources sources = hooks_.scripts;
    sources.message_shim = scripts::kBackendLinuxWebMessageShim;
    for (const platform::DocumentScript& script : webview::document_start_scripts(sources)) {
        add_script(content_.get(), script.text, nullptr);
    }
    state_ = webview::WebViewState::created;
    return {};
}

WebKitView::~WebKitView() { destroy(); }

void WebKitView::destroy() {
    state_ = webview::WebViewState::destroyed;
    signals_.clear();
    origin_bar_.reset();
    recovery_.reset();
    drop_.reset();
    if (content_) {
        webkit_user_content_manager_unregister_script_message_handler_in_world(content_.get(), kMessageHandler,
                                                                               kMessageWorld);
    }
    if (!view_) return;
    // The widget may outlive this object in a container: it no longer leads here.
    g_object_set_data(G_OBJECT(view_.get()), kViewKey, nullptr);
    view_ = {};
}

std::weak_ptr<platform::WebView> WebKitView::find(WebKitWebView* view) {
    auto* found = static_cast<std::weak_ptr<platform::WebView>*>(g_object_get_data(G_OBJECT(view), kViewKey));
    return found ? *found : std::weak_ptr<platform::WebView>();
}

void WebKitView::load(const std::string& url) {
    if (!view_ || !alive()) return;
    // Through a configured proxy the service may not be reachable directly, and must not be asked directly.
    if (!proxied_) check_service_certificate_ahead(webkit_web_view_get_context(view_.get()), config_, url);
    load_as_application(view_.get(), url);
}

std::string WebKitView::url() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_.get()) : nullptr;
    return uri != nullptr ? uri : "";
}

Result<void> WebKitView::evaluate_script(std::string_view script) {
    if (!view_ || !alive()) return fail("the web view no longer exists");
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
}

void WebKitView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string_view address = uri != nullptr ? uri : "";
    // The engine names the address of a load the program started when it starts (not always a
    // page's); its redirects are the same load.
    if (event == WEBKIT_LOAD_STARTED) self->application_load_ = take_application_load(view, address);
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->state_ = webview::advance(self->state_, webview::WebViewState::showing_documents);
        ++self->document_;
        guarded("the page's origin", [&] {
            self->top_origin_ = webview::top_document_origin(address);
            if (self->origin_bar_)
                self->origin_bar_->show(webview::origin_to_show(address, self->config_.start_url.origin()));
        });
    }
    // Starting and loading leave megabytes of freed heap that the C library keeps; a loaded page
    // is when this process has the least in use.
    if (event == WEBKIT_LOAD_FINISHED) malloc_trim(0);
}

gboolean WebKitView::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (!guarded("the top document's navigation", true,
                     [&] { return self->refuses_main_response(WEBKIT_RESPONSE_POLICY_DECISION(decision)); })) {
            return FALSE;  // responses (downloads among them) keep the engine's behaviour
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // New windows keep the engine's behaviour: "create" decides where they go.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Something dropped on a page that did not take it: the engine would show it instead of the page.
    if (self->drop_ && uri != nullptr && self->drop_->opens_drop(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (uri != nullptr && !engine_shows(uri)) {
        webkit_policy_decision_ignore(decision);
        offer_outside(self->hooks_.open_outside, action);
        return TRUE;
    }
    // The engine follows a link clicked with the middle button in place.
    if (opens_in_a_new_tab(self->hooks_.open_outside, action)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    guarded("the navigation's origin", [&] { self->note_navigation(action); });
    if (!self->hooks_.allow_navigation) return FALSE;  // no check installed: the engine allows it
    // A check that throws allows nothing.
    if (guarded("the navigation check", false, [&] { return self->hooks_.allow_navigation(uri ? uri : ""); })) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// The engine asks about a frame's navigation as it does about the top document's, and says
// neither which one it is nor which frame started it; what it does say is kept until a top-level
// load starts, which then finds its own.
void WebKitView::note_navigation(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr) return;
    webview::TopNavigation navigation;
    navigation.started_by_application = is_application_load(view_.get(), uri);
    navigation.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            navigation.kind = webview::NavigationKind::link;
            break;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            navigation.kind = webview::NavigationKind::form;
            break;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            navigation.kind = webview::NavigationKind::back_forward;
            break;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            navigation.kind = webview::NavigationKind::reload;
            break;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            navigation.kind = webview::NavigationKind::other;
            break;
    }
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        if (const char* referer = soup_message_headers_get_one(headers, "Referer")) {
            navigation.requester_origin = webview::referrer_origin(referer);
        }
    }
    navigation.top_origin = top_origin_;
    navigation.destination = uri;
    if (navigations_.size() == kNavigationsRemembered) navigations_.pop_front();
    navigations_.emplace_back(uri, std::move(navigation));
}

// Decided on the top document's response, before anything of it is shown: a refused load ends
// there and the window keeps the document it shows.
bool WebKitView::refuses_main_response(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
    if (application_load_) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    const std::string_view address = uri != nullptr ? uri : "";
    // The load's own navigation (or its last redirect's) is the newest one asked about for its address.
    const webview::TopNavigation* navigation = nullptr;
    for (auto it = navigations_.rbegin(); it != navigations_.rend() && navigation == nullptr; ++it) {
        if (it->first == address) navigation = &it->second;
    }
    if (navigation != nullptr && top_rule_.decide(*navigation) == webview::TopNavigationVerdict::allowed) return false;
    // One line a document: a frame that tries again and again does not fill the log.
    if (refusal_logged_ != document_ + 1) {
        refusal_logged_ = document_ + 1;
        std::string quoted(address.substr(0, kLoggedAddressLength));
        if (address.size() > kLoggedAddressLength) quoted += "...";
        std::fprintf(stderr,
                     "corvinelle-mail: the window does not go to %s: a frame of another origin, or a page that "
                     "does not say where it is from, asked for it without a click or key press\n",
                     quoted.c_str());
    }
    return true;
}

// The files are read on a thread of their own, so a large or slow file never holds up the window,
// and reach the bridge only if the document dropped on is still the one shown. Their script runs
// in the bridge's own world of the top document, which asks what lies under the point and fetches
// the bytes itself: no page script sees where they wait.
// One drop is read at a time, so that drops in quick succession cannot hold more than one drop's
// worth of files in memory.
void WebKitView::hand_over_drop(std::vector<std::string> paths, int x, int y) {
    if (reading_drop_->exchange(true)) {
        std::fprintf(stderr, "corvinelle-mail: a drop came while the one before was read; it is not handed over\n");
        return;
    }
    // A thread that cannot be made leaves the next drop free to try.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() {
            if (flag) flag->store(false);
        }
    } release{reading_drop_};
    std::thread([self = weak_from_this(), reading = reading_drop_, paths = std::move(paths), x, y,
                 document = document_] {
        auto files = read_dropped_files(paths);
        if (files.empty()) {
            reading->store(false);
            return;
        }
        post_to_main([self, reading, files = std::move(files), x, y, document]() mutable {
            reading->store(false);  // the files are the store's or nobody's once this task ends
            const auto view = self.lock();
            if (!view || !view->alive() || view->document_ != document) return;
            guarded("the dropped files", [&] {
                const auto script = view->hooks_.bridge->offer_dropped_files(std::move(files), x, y, view);
                if (!script) return;
                webkit_web_view_evaluate_javascript(view->view_.get(), script->data(),
                                                    static_cast<gssize>(script->size()), kMessageWorld, nullptr,
                                                    nullptr, nullptr, nullptr);
            });
        });
    }).detach();
    release.flag.reset();
}

GtkWidget* WebKitView::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    return create_popup_view(view, action, self->popups_);
}

gboolean WebKitView::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* /*event*/,
                                     WebKitHitTestResult* hit, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    guarded("the context menu", [&] { adjust_link_menu(view, menu, hit, self->popups_); });
    return FALSE;
}

void WebKitView::on_close(WebKitWebView* /*view*/, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->alive()) return;
    self->state_ = webview::WebViewState::destroyed;
    guarded("the page's close", [&] {
        if (self->on_page_close_) self->on_page_close_();
    });
}

namespace {

// One reply to a posted message, given at most once and on the main thread; the engine answers
// the message with undefined when it is released unanswered, which the bridge world ignores.
struct PendingReply {
    WebKitScriptMessageReply* reply;  // one reference
    GObjectPtr<JSCContext> context;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

platform::MessageReply reply_for(WebKitScriptMessageReply* reply, JSCContext* context) {
    auto pending = std::shared_ptr<PendingReply>(
        new PendingReply{webkit_script_message_reply_ref(reply), GObjectPtr<JSCContext>::retain(context)},
        [](PendingReply* p) { post_to_main([p] { delete p; }); });
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [pending, answered](std::string text) {
        if (answered->exchange(true)) return;
        post_to_main([pending, text = std::move(text)] {
            // From bytes: the text may hold NUL characters.
            const auto bytes = GBytesPtr::adopt(g_bytes_new(text.data(), text.size()));
            auto value =
                GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(pending->context.get(), bytes.get()));
            webkit_script_message_reply_return_value(pending->reply, value.get());
        });
    };
}

}  // namespace

gboolean WebKitView::on_message(WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    return guarded("a bridge message", TRUE, [&] {
        if (!self->alive() || !jsc_value_is_string(value)) return TRUE;
        // The bridge world sends the frame's origin, its URL and "top" or "inner", each followed by
        // a line feed, then the message: none of the three holds a line feed, and one string
        // crosses to this process faster than an object.
        const auto bytes = GBytesPtr::adopt(jsc_value_to_string_as_bytes(value));
        gsize size = 0;
        const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        // Read in place: only the message itself is copied, once.
        const std::string_view whole(data_bytes != nullptr ? data_bytes : "", data_bytes != nullptr ? size : 0);
        const auto first = whole.find('\n');
        const auto second = first == std::string_view::npos ? first : whole.find('\n', first + 1);
        const auto third = second == std::string_view::npos ? second : whole.find('\n', second + 1);
        if (third == std::string_view::npos) return TRUE;
        platform::MessageSource source{std::string(whole.substr(0, first)),
                                       std::string(whole.substr(first + 1, second - first - 1)),
                                       whole.substr(second + 1, third - second - 1) == "top"};
        self->hooks_.bridge->on_message(std::string(whole.substr(third + 1)), std::move(source), self->weak_from_this(),
                                        reply_for(reply, jsc_value_get_context(value)));
        return TRUE;
    });
}

// The engine zooms on touchpad pinches by itself (keys and Ctrl+wheel it leaves to the
// application, which does not zoom); with zoom off it never sees them.
gboolean WebKitView::on_pinch(GtkWidget* /*widget*/, GdkEvent* event, gpointer /*data*/) {
    return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

gboolean WebKitView::on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags errors, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    webview::CertificateFaults faults = certificate_faults(static_cast<guint>(errors));
    const bool trusted = guarded("the certificate check", false,
                                 [&] { return self->trust_service_certificate(uri, certificate, faults); });
    if (!trusted) {
        // The failure that follows gets the window's own page, which says why and never tries again.
        if (self->recovery_) self->recovery_->certificate_refused(uri, webview::certificate_problem(faults));
        return FALSE;
    }
    // Loaded again by the program: only an address of the service gets here.
    load_as_application(view, uri);
    return TRUE;
}

// The engine's trust store cannot be extended, so a certificate it rejects is checked here against
// the build's own authority; it is accepted only for the service host and only when it verifies.
bool WebKitView::trust_service_certificate(const char* uri, GTlsCertificate* certificate,
                                           webview::CertificateFaults& faults) {
    GErrorPtr error;
    const auto parsed = GUriPtr::adopt(g_uri_parse(uri, G_URI_FLAGS_NONE, error.out()));
    if (!parsed) return false;
    const std::string host = g_uri_get_host(parsed.get()) ? g_uri_get_host(parsed.get()) : "";
    const int port = g_uri_get_port(parsed.get());
    const std::string scheme = g_uri_get_scheme(parsed.get());
    return allow_service_certificate(webkit_web_view_get_context(view_.get()), config_,
                                     {scheme, host, port == -1 ? 443 : port}, certificate, &faults);
}

}  // namespace cvn::backend::linux
