/*
 * Builds a WebKitGTK view from a window's settings and holds a reference to it until destruction.
 * Creation first finds or makes the engine context, which carries cookies and cache, then makes
 * the widget on it and connects the TLS failure handler. When a load fails on its certificate,
 * that handler checks it against the configured authority and, on success, records an exception
 * and loads the address again.
 */
#include "platform/linux/web_kit_view.h"

#include <glib/gstdio.h>

#include <map>

#include "config/config.h"

namespace cvn::platform::linux_backend {
namespace {

// Creates `path` (and its parents) private to the user.
Result<void> make_private_folder(const std::string& path) {
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return fail("cannot create " + path + ": " + g_strerror(errno), errno);
    // A folder that already existed keeps its old mode through the call above, so the mode is set
    // explicitly.
    if (g_chmod(path.c_str(), 0700) != 0) return fail("cannot protect " + path + ": " + g_strerror(errno), errno);
    return {};
}

// One engine context per profile folder, shared by every view that uses the folder.
Result<WebKitWebContext*> context_for(const config::Config& config, const config::WindowConfig& window) {
    static std::map<std::string, GObjectPtr<WebKitWebContext>> contexts;
    const std::string key = window.incognito ? std::string() : window.data_directory.value_or(std::string());
    // An incognito window never reuses an entry, so two of them share no cookies or storage.
    if (auto it = contexts.find(key); it != contexts.end() && !window.incognito) return it->second.get();

    GObjectPtr<WebKitWebsiteDataManager> manager;
    if (window.incognito) {
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    } else {
        const std::string data = window.data_directory.value_or(std::string(g_get_user_data_dir()) + "/" + config.identifier);
        const std::string cache = window.data_directory ? data + "/cache"
                                                        : std::string(g_get_user_cache_dir()) + "/" + config.identifier;
        if (auto ok = make_private_folder(data); !ok) return std::unexpected(ok.error());
        if (auto ok = make_private_folder(cache); !ok) return std::unexpected(ok.error());
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager.get());
        const std::string cookie_file = data + "/cookies.sqlite";
        // Without this the cookies would live in memory only and be lost at exit.
        webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* raw = context.get();
    // The map takes ownership and entries are never removed, so the returned pointer stays valid.
    // The growing size also gives each incognito context a fresh key: with two entries present,
    // the next is "incognito:2".
    if (!window.incognito) contexts.emplace(key, std::move(context));
    else contexts.emplace("incognito:" + std::to_string(contexts.size()), std::move(context));
    return raw;
}

GdkRGBA to_gdk(const config::Rgba& c) {
    // Channels scale from 0-255 to 0-1, but alpha is all or nothing: 0 stays transparent, while 1
    // and 255 both give 1.0.
    return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha == 0 ? 0.0 : 1.0};
}

}  // namespace

Result<std::unique_ptr<WebKitView>> WebKitView::create(const config::Config& config, const config::WindowConfig& window) {
    auto context = context_for(config, window);
    if (!context) return std::unexpected(context.error());

    std::unique_ptr<WebKitView> self(new WebKitView(window.label, config.service_host, config.service_ca_pem));
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !window.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    if (window.user_agent) webkit_settings_set_user_agent(settings, window.user_agent->c_str());

    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "settings", settings, nullptr));
    g_object_unref(settings);
    // A new widget carries a floating reference; sinking it makes this object an owner, which the
    // destructor's unref balances.
    self->view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));

    if (window.background_color) {
        const GdkRGBA color = to_gdk(*window.background_color);
        webkit_web_view_set_background_color(self->view_, &color);
    }
    g_signal_connect(self->view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), self.get());
    return self;
}

WebKitView::~WebKitView() {
    if (view_ == nullptr) return;
    // The widget may outlive this object if a container still holds it, and the handler would then
    // get a dangling pointer.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(std::exchange(view_, nullptr));
}

void WebKitView::load(const std::string& url) {
    if (view_) webkit_web_view_load_uri(view_, url.c_str());
}

Result<void> WebKitView::evaluate_script(std::string_view script) {
    if (view_ == nullptr) return fail("the web view no longer exists");
    // The length is passed because a string_view need not end in a null byte. With no callback,
    // success means the script was handed over, not that it ran.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

gboolean WebKitView::on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags /*errors*/, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->trust_service_certificate(uri, certificate)) return FALSE;  // the engine's error page
    // The exception must be recorded before this, or the reload would fail the same way.
    webkit_web_view_load_uri(view, uri);
    return TRUE;
}

// The engine's trust store cannot be extended, so a certificate it rejects is checked here against
// the build's own authority; it is accepted only for the service host and only when it verifies.
bool WebKitView::trust_service_certificate(const char* uri, GTlsCertificate* certificate) {
    if (ca_pem_.empty() || certificate == nullptr) return false;
    GErrorPtr error;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, error.out());
    if (parsed == nullptr) return false;
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    int port = g_uri_get_port(parsed);
    const std::string scheme = g_uri_get_scheme(parsed);
    g_uri_unref(parsed);
    if (scheme != "https") return false;
    if (port == -1) port = 443;
    const std::string authority = port == 443 ? host : host + ":" + std::to_string(port);
    // The port counts: on 8443 service_host_ must be the host followed by ":8443", while on 443
    // either the bare host or host:443 matches.
    if (authority != service_host_ && !(port == 443 && host + ":443" == service_host_)) return false;

    auto ca = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(ca_pem_.data(), static_cast<gssize>(ca_pem_.size()), error.out()));
    if (!ca) return false;
    auto identity = GObjectPtr<GSocketConnectable>::adopt(g_network_address_new(host.c_str(), static_cast<guint16>(port)));
    // Zero means no error flag was raised: the chain leads to the given authority, the name
    // matches and the dates hold.
    if (g_tls_certificate_verify(certificate, identity.get(), ca.get()) != 0) return false;
    // Recorded on the context, so it also covers other views sharing that profile.
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view_), certificate, host.c_str());
    return true;
}

}  // namespace cvn::platform::linux_backend
