/*
 * Works out which origin started a download and decides from that, the person's part in it and the
 * number already running whether it may go ahead. decide_download asks download_starter for the
 * origin and compares it with the service's; the resulting verdict maps to a fixed text for the
 * log. No state is kept, so the caller supplies the running count.
 */
#include "services/downloads/download_policy.h"

#include <optional>

#include "base/url.h"

namespace cvn::services {
namespace {

std::optional<std::string> origin_of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto url = base::Url::parse(text);
    if (!url) return std::nullopt;
    std::string origin = url->origin();
    // "null" is how an opaque origin is written; kept as text, two unrelated opaque origins would
    // compare equal.
    if (origin == "null") return std::nullopt;
    return origin;
}

}  // namespace

std::string download_starter(const platform::DownloadRequest& request) {
    const auto target = origin_of(request.url);
    std::optional<std::string> starter = origin_of(request.referrer);
    if (!starter && request.url.starts_with("blob:")) starter = target;
    if (!starter && request.fetch_site == "same-origin") starter = target;
    if (!starter) return {};
    // The fetch site compares the starter with the URL: a starter of the URL's own origin cannot be
    // cross-site to it.
    const bool elsewhere = request.fetch_site == "cross-site" || request.fetch_site == "same-site";
    if (elsewhere && starter == target) return {};
    return *starter;
}

DownloadVerdict decide_download(const platform::DownloadRequest& request, std::string_view service_origin,
                                std::size_t running) {
    // An unknown starter is an empty string, so without the emptiness test it would match an empty
    // service origin.
    const bool own = !service_origin.empty() && download_starter(request) == service_origin;
    if (!request.person_started && !own) {
        return DownloadVerdict::not_started_by_person;
    }
    // `running` leaves out this request: with 15 running it becomes the 16th, with 16 it is
    // refused.
    if (running >= kMostDownloadsRunning) return DownloadVerdict::too_many_running;
    return DownloadVerdict::allowed;
}

std::string_view download_refusal_text(DownloadVerdict verdict) {
    switch (verdict) {
        case DownloadVerdict::not_started_by_person:
            return kNotStartedByPersonText;
        case DownloadVerdict::too_many_running:
            return kTooManyRunningText;
        case DownloadVerdict::allowed:
            break;
    }
    return {};
}

}  // namespace cvn::services
