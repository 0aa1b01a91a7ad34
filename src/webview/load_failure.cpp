/*
 * Decides how the window reacts when a page of the service fails to load or its process ends, and
 * writes the page shown instead. The functions hold no state: callers pass in the count of
 * failures or crashes and get back a wait, or nothing when no automatic attempt should follow.
 * That wait then goes into load_failure_page(), which combines it with the heading and reason.
 * Those texts are built plain and escaped only there, so they must not be put into markup
 * directly.
 */
#include "webview/load_failure.h"

#include <algorithm>
#include <iterator>

#include "base/markup.h"
#include "base/tokens.h"
#include "base/url.h"
#include "webview_assets.h"

namespace cvn::webview {
namespace {

constexpr std::chrono::seconds kFirstRetry{2};
constexpr std::chrono::seconds kLongestRetry{30};

std::string escaped(std::string_view text) { return base::markup_escaped(text); }

// Each clause completes the sentence begun in load_failure_reason() after "who it is: ", hence the
// small first letter and the closing full stop.
std::string_view certificate_clause(CertificateProblem problem) {
    switch (problem) {
        case CertificateProblem::unknown_authority:
            return "its certificate is vouched for by no authority this program trusts.";
        case CertificateProblem::other_host:
            return "its certificate was issued for another host.";
        case CertificateProblem::expired:
            return "its certificate has expired, or this computer's clock is wrong.";
        case CertificateProblem::not_yet_valid:
            return "its certificate is not valid yet, or this computer's clock is wrong.";
        case CertificateProblem::not_trusted:
            break;
    }
    return "its certificate is not trusted.";
}

}  // namespace

bool is_service_page(std::string_view url, std::string_view service_host) {
    const auto page = base::Url::parse(url);
    const auto service = base::Url::parse("https://" + std::string(service_host) + "/");
    return page && service && page->scheme() == "https" && page->hostname() == service->hostname() &&
           page->port() == service->port();
}

std::optional<std::chrono::seconds> crash_reload_delay(unsigned crashes) {
    constexpr std::chrono::seconds kDelays[] = {std::chrono::seconds(0), std::chrono::seconds(2),
                                                std::chrono::seconds(10)};
    // Zero is treated as the first crash, which keeps the index below from wrapping round. Crashes
    // 1, 2 and 3 give 0, 2 and 10 s; the fourth gives nothing.
    if (crashes == 0) crashes = 1;
    if (crashes > std::size(kDelays)) return std::nullopt;
    return kDelays[crashes - 1];
}

std::optional<std::chrono::seconds> retry_delay(LoadFailure failure, unsigned failures) {
    if (failure == LoadFailure::certificate || failure == LoadFailure::crashed) return std::nullopt;
    std::chrono::seconds delay = kFirstRetry;
    // Failures 1 to 5 give 2, 4, 8, 16 and 32 s, the last cut to 30 by the min below. Stopping
    // once the limit is reached also keeps a large count from overflowing the delay. A count of 0
    // waits 2 s like the first.
    for (unsigned i = 1; i < failures && delay < kLongestRetry; ++i) delay *= 2;
    return std::min(delay, kLongestRetry);
}

// Several faults can be set at once and only the first match is named: an expired certificate for
// another host is reported as other_host.
CertificateProblem certificate_problem(const CertificateFaults& faults) {
    if (faults.unknown_authority) return CertificateProblem::unknown_authority;
    if (faults.bad_identity) return CertificateProblem::other_host;
    if (faults.expired) return CertificateProblem::expired;
    if (faults.not_yet_valid) return CertificateProblem::not_yet_valid;
    return CertificateProblem::not_trusted;
}

std::string load_failure_heading(std::string_view host) { return "Cannot reach " + std::string(host); }

std::string load_failure_reason(LoadFailure failure, std::string_view host, std::string_view detail,
                                CertificateProblem problem) {
    const std::string at = "The mail service at " + std::string(host);
    switch (failure) {
        case LoadFailure::cannot_connect:
            return at + " did not answer. It may be down for a moment, or this computer may be offline.";
        case LoadFailure::host_not_found:
            return "The name " + std::string(host) +
                   " could not be found. This computer may be offline, or its network does not know the name.";
        case LoadFailure::timed_out:
            return at + " took too long to answer.";
        case LoadFailure::certificate:
            return at + " could not prove who it is: " + std::string(certificate_clause(problem)) +
                   " The connection was stopped to keep your mail safe.";
        case LoadFailure::crashed:
            return "The mail page of " + std::string(host) +
                   " stopped unexpectedly several times in a row, so it is not reloaded by itself any more.";
        case LoadFailure::other:
            break;
    }
    // The engine's message is used only in this fallback. Without one the sentence ends in a full
    // stop.
    return at + " could not be loaded" + (detail.empty() ? std::string(".") : ": " + std::string(detail));
}

std::string load_failure_page(LoadFailure failure, std::string_view host, std::string_view detail,
                              std::optional<std::chrono::seconds> retry, CertificateProblem problem) {
    // The host and the engine's message come from outside the template, so they are escaped before
    // they enter the markup.
    const std::string heading = escaped(load_failure_heading(host));
    const std::string reason = escaped(load_failure_reason(failure, host, detail, problem));
    // "0" stands for no automatic attempt. A retry of zero seconds gives the same number, and only
    // the retry text tells the two apart.
    const std::string seconds = retry ? std::to_string(retry->count()) : "0";
    const std::string again = retry ? escaped(retry_text(*retry)) : std::string(kNoRetryText);
    // One pass: the engine's message may hold a token, and must stay as it is.
    return base::fill_tokens(
        assets::kLoadFailurePage,
        {{"{{HEADING}}", heading}, {"{{REASON}}", reason}, {"{{SECONDS}}", seconds}, {"{{RETRY}}", again}});
}

std::string retry_text(std::chrono::seconds wait) {
    return "Trying again in " + std::to_string(wait.count()) + " s, and whenever the network changes.";
}

}  // namespace cvn::webview
