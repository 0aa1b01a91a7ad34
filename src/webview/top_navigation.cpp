#include "webview/top_navigation.h"

#include "base/url.h"
#include "webview/local_scheme.h"

namespace cvn::webview {

TopNavigationVerdict TopNavigationRule::decide(const TopNavigation& navigation) const {
    if (navigation.started_by_application || navigation.user_gesture) return TopNavigationVerdict::allowed;
    // Going through the window's own history only shows what it showed before; reloading, what it shows.
    if (navigation.kind == NavigationKind::back_forward || navigation.kind == NavigationKind::reload) {
        return TopNavigationVerdict::allowed;
    }
    // No Referer goes to or comes from them.
    const std::string local = std::string(kLocalScheme) + "://localhost";
    if (navigation.top_origin == local || top_document_origin(navigation.destination) == local) {
        return TopNavigationVerdict::allowed;
    }
    if (navigation.requester_origin) {
        const std::string& from = *navigation.requester_origin;
        if (from == service_origin_ || (!navigation.top_origin.empty() && from == navigation.top_origin)) {
            return TopNavigationVerdict::allowed;
        }
    }
    // A frame of another origin, or a document that does not say where it is from.
    return TopNavigationVerdict::refused;
}

std::string top_document_origin(std::string_view url) {
    auto parsed = base::Url::parse(url);
    if (!parsed) return {};
    if (parsed->scheme() == kLocalScheme) return parsed->scheme() + "://" + parsed->host();
    std::string origin = parsed->origin();
    return origin == "null" ? std::string() : origin;
}

std::optional<std::string> referrer_origin(std::string_view referer) {
    if (referer.empty()) return std::nullopt;
    auto url = base::Url::parse(referer);
    if (!url) return std::nullopt;
    std::string origin = url->origin();
    if (origin == "null") return std::nullopt;
    return origin;
}

}  // namespace cvn::webview
