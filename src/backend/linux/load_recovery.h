#pragma once
// When a page of the service fails to load, the web view shows the window's own page in its place
// and tries again by itself: after a bounded back-off, and at once when the network changes; when
// the service answers, its page loads with no input. An untrusted certificate is never tried again
// by itself. When the engine's process behind the page ends unexpectedly, the page is reloaded, a
// few times at most within a minute, and then says so instead of looping. Reloading the window's
// page (its Try again, F5, Ctrl+R) asks for the failed address again. Main thread.

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <string>

#include "backend/linux/glib_ptr.h"
#include "webview/load_failure.h"

namespace cvn::backend::linux {

class LoadRecovery {
public:
    // `view` outlives this object; `service_host` is "host" or "host:port". Made before the view's
    // other navigation handlers are connected, so that it sees a reload of its page first.
    LoadRecovery(WebKitWebView* view, std::string service_host);
    LoadRecovery(const LoadRecovery&) = delete;
    LoadRecovery& operator=(const LoadRecovery&) = delete;

    // The engine's certificate check of `uri` failed and it was not allowed, for `problem`: the
    // failure that follows is a certificate failure, and the page names the problem.
    void certificate_refused(const char* uri, webview::CertificateProblem problem) {
        refused_uri_ = uri != nullptr ? uri : "";
        refused_problem_ = problem;
    }

private:
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
    static gboolean on_retry(gpointer self);
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_crash_reload(gpointer self);
    void show(webview::LoadFailure failure, const std::string& uri, std::string_view detail,
              webview::CertificateProblem problem = webview::CertificateProblem::not_trusted);
    webview::LoadFailure classify(const std::string& uri, const GError* error) const;
    void retry_now();

    WebKitWebView* view_;
    std::string service_host_;
    std::string failed_uri_;   // the page shown failed, while it is
    std::string refused_uri_;  // the last address whose certificate was refused
    webview::CertificateProblem refused_problem_ = webview::CertificateProblem::not_trusted;  // and why
    unsigned failures_ = 0;                                                                   // in a row
    bool awaiting_page_ = false;                                 // our page's own load is on its way
    bool retrying_ = false;                                      // an automatic attempt is due
    std::deque<std::chrono::steady_clock::time_point> crashes_;  // within the last minute
    // After what their callbacks read, so they go first.
    SourceId retry_, crash_reload_;
    SignalConnection failed_, changed_, policy_, network_, terminated_;
};

}  // namespace cvn::backend::linux
