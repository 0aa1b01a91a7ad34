#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/linux/glib_ptr.h"
#include "platform/window.h"

namespace cvn::config {
class Config;
struct WindowConfig;
}  // namespace cvn::config

namespace cvn::platform::linux_backend {

// One WebKitWebView. Holds its own reference on the widget, so the view outlives a container that
// drops it; handlers are disconnected in the destructor.
class WebKitView final : public WebView {
public:
    static Result<std::unique_ptr<WebKitView>> create(const config::Config& config, const config::WindowConfig& window);
    ~WebKitView() override;

    std::string_view label() const override { return label_; }
    Result<void> evaluate_script(std::string_view script) override;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    bool alive() const { return view_ != nullptr; }
    void load(const std::string& url);
    // The hosting window is being destroyed by GTK; stop touching the widget tree.
    void forget_widget() {}

private:
    WebKitView(std::string label, std::string service_host, std::string_view ca_pem)
        : label_(std::move(label)), service_host_(std::move(service_host)), ca_pem_(ca_pem) {}
    static gboolean on_tls_error(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags errors, gpointer self);
    bool trust_service_certificate(const char* uri, GTlsCertificate* certificate);

    std::string label_;
    std::string service_host_;  // "host" or "host:port"
    std::string_view ca_pem_;
    WebKitWebView* view_ = nullptr;  // one reference owned here
};

}  // namespace cvn::platform::linux_backend
