#include "backend/linux/load_recovery.h"

#include "backend/linux/application_load.h"
#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {

LoadRecovery::LoadRecovery(WebKitWebView* view, std::string service_host)
    : view_(view),
      service_host_(std::move(service_host)),
      failed_(view, "load-failed", G_CALLBACK(on_load_failed), this),
      changed_(view, "load-changed", G_CALLBACK(on_load_changed), this),
      policy_(view, "decide-policy", G_CALLBACK(on_decide_policy), this),
      network_(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), this),
      terminated_(view, "web-process-terminated", G_CALLBACK(on_terminated), this) {}

webview::LoadFailure LoadRecovery::classify(const std::string& uri, const GError* error) const {
    using webview::LoadFailure;
    // A certificate failure is one the engine asked about and was refused; any other failure of the
    // secure connection (a service that hangs up during the handshake) is a passing one.
    if (uri == refused_uri_) return LoadFailure::certificate;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::host_not_found;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_NOT_CONNECTED:
                return LoadFailure::cannot_connect;
            case G_IO_ERROR_TIMED_OUT:
                return LoadFailure::timed_out;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return LoadFailure::host_not_found;
            default:
                break;
        }
    }
    return LoadFailure::other;
}

gboolean LoadRecovery::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* uri, GError* error,
                                      gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    return guarded("a failed load", FALSE, [&]() -> gboolean {
        const std::string failing = uri != nullptr ? uri : "";
        // Loads the engine stopped on purpose (a new navigation, a download) are no failures, and
        // pages of other sites keep the engine's own error page.
        if (error == nullptr || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
            !webview::is_service_page(failing, self->service_host_)) {
            return FALSE;
        }
        const webview::LoadFailure failure = self->classify(failing, error);
        const auto problem = failure == webview::LoadFailure::certificate ? self->refused_problem_
                                                                          : webview::CertificateProblem::not_trusted;
        self->refused_uri_.clear();
        self->show(failure, failing, error->message, problem);
        return TRUE;
    });
}

void LoadRecovery::show(webview::LoadFailure failure, const std::string& uri, std::string_view detail,
                        webview::CertificateProblem problem) {
    ++failures_;
    const auto delay = webview::retry_delay(failure, failures_);
    const std::string page = webview::load_failure_page(failure, service_host_, detail, delay, problem);
    failed_uri_ = uri;
    awaiting_page_ = true;
    retrying_ = delay.has_value();
    retry_.reset();
    if (delay) retry_ = SourceId(g_timeout_add_seconds(static_cast<guint>(delay->count()), on_retry, this));
    // In the failed page's place, so that reloading it (the page's Try again, F5) asks the service again.
    webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
}

void LoadRecovery::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    guarded("the end of the page's process", [&] {
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const auto now = std::chrono::steady_clock::now();
        while (!self->crashes_.empty() && now - self->crashes_.front() > webview::kCrashWindow)
            self->crashes_.pop_front();
        self->crashes_.push_back(now);
        const auto delay = webview::crash_reload_delay(static_cast<unsigned>(self->crashes_.size()));
        self->crash_reload_.reset();
        if (!delay) {
            const char* uri = webkit_web_view_get_uri(view);
            self->show(webview::LoadFailure::crashed, uri != nullptr ? uri : "about:blank", "");
            return;
        }
        // Not from inside the engine's own signal.
        const auto ms = static_cast<guint>(std::chrono::milliseconds(*delay).count());
        self->crash_reload_ = SourceId(g_timeout_add(ms, on_crash_reload, self));
    });
}

gboolean LoadRecovery::on_crash_reload(gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    self->crash_reload_.take();  // ends itself
    reload_as_application(self->view_);
    return G_SOURCE_REMOVE;
}

void LoadRecovery::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    // Commit is the point where new content replaces the old; a load that merely started may still
    // fail.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (self->awaiting_page_) {
        self->awaiting_page_ = false;  // our own page arrived
        return;
    }
    // A page of the service, or any other, was committed: nothing failed is on show any more.
    self->failed_uri_.clear();
    // The next failure starts again from 1. In a run of failure, failure, success, the delays are
    // asked for with 1 and 2, and then the count is 0.
    self->failures_ = 0;
    self->retrying_ = false;
    self->retry_.reset();
}

// The engine keeps no address for a page given in a failed one's place: it reloads that page as an
// empty one, and every reload after that reloads the empty page, so the window would stay blank for
// good. A reload of the window's page asks for the failed address instead.
gboolean LoadRecovery::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || self->failed_uri_.empty() || self->awaiting_page_) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Not from inside the engine's own decision.
    self->retry_ = SourceId(g_idle_add(on_retry, self));
    return TRUE;
}

void LoadRecovery::on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available, gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    // retrying_ is false when the failure was given no delay, so a network change does not retry
    // those either. retry_now() clears it, so a burst of network signals starts one attempt.
    if (available && self->retrying_) self->retry_now();
}

gboolean LoadRecovery::on_retry(gpointer data) {
    auto* self = static_cast<LoadRecovery*>(data);
    self->retry_.take();  // ends itself
    self->retry_now();
    return G_SOURCE_REMOVE;
}

void LoadRecovery::retry_now() {
    retry_.reset();
    retrying_ = false;
    if (!failed_uri_.empty()) load_as_application(view_, failed_uri_);
}

}  // namespace cvn::backend::linux
