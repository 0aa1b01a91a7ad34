/*
 * Decides what follows when a page of the service fails to load: whether the address is the
 * service's, how long to wait, and which page to show meanwhile. The two delay functions keep no
 * count, so the caller passes in how many failures or crashes there were. The delay chosen goes
 * into load_failure_page, which puts it with the heading and the reason into a template.
 */
#include "webview/load_failure.h"

#include <algorithm>
#include <iterator>

#include "base/markup.h"
#include "base/url.h"
#include "webview_assets.h"

namespace cvn::webview {
namespace {

constexpr std::chrono::seconds kFirstRetry{2};
constexpr std::chrono::seconds kLongestRetry{30};

std::string escaped(std::string_view text) { return base::markup_escaped(text); }

// Replaces the first "{{name}}" only and leaves the page as it was when there is none. The value
// goes in as it is, so text must be escaped beforehand.
void fill(std::string& page, std::string_view name, std::string_view value) {
    const std::string token = "{{" + std::string(name) + "}}";
    if (const auto at = page.find(token); at != std::string::npos) page.replace(at, token.size(), value);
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
    // Zero counts as the first crash; without this the index below would wrap around. Counts 1, 2
    // and 3 give 0, 2 and 10 s, and 4 gives nothing.
    if (crashes == 0) crashes = 1;
    if (crashes > std::size(kDelays)) return std::nullopt;
    return kDelays[crashes - 1];
}

std::optional<std::chrono::seconds> retry_delay(LoadFailure failure, unsigned failures) {
    // A crashed page has its own schedule in crash_reload_delay, so it gets no wait here either.
    if (failure == LoadFailure::certificate || failure == LoadFailure::crashed) return std::nullopt;
    std::chrono::seconds delay = kFirstRetry;
    // Four failures give 2, 4, 8, then 16 s; a fifth gives 32, which is cut to 30. Stopping at the
    // limit keeps a large count from overflowing the delay.
    for (unsigned i = 1; i < failures && delay < kLongestRetry; ++i) delay *= 2;
    return std::min(delay, kLongestRetry);
}

std::string load_failure_heading(std::string_view host) { return "Cannot reach " + std::string(host); }

std::string load_failure_reason(LoadFailure failure, std::string_view host, std::string_view detail) {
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
            return at + " could not prove who it is: its certificate is not trusted. The connection was stopped to "
                        "keep your mail safe.";
        case LoadFailure::crashed:
            return "The mail page of " + std::string(host) +
                   " stopped unexpectedly several times in a row, so it is not reloaded by itself any more.";
        case LoadFailure::other:
            break;
    }
    return at + " could not be loaded" + (detail.empty() ? std::string(".") : ": " + std::string(detail));
}

std::string load_failure_page(LoadFailure failure, std::string_view host, std::string_view detail,
                              std::optional<std::chrono::seconds> retry) {
    std::string page(assets::kLoadFailurePage);
    fill(page, "HEADING", escaped(load_failure_heading(host)));
    fill(page, "REASON", escaped(load_failure_reason(failure, host, detail)));
    // Without an automatic attempt the page gets 0 here, together with the text that says so.
    fill(page, "SECONDS", retry ? std::to_string(retry->count()) : "0");
    fill(page, "RETRY", retry ? escaped("Trying again in " + std::to_string(retry->count()) +
                                        " s, and whenever the network changes.")
                              : std::string(kNoRetryText));
    return page;
}

}  // namespace cvn::webview
