#include "webview/origin_notice.h"

#include "base/url.h"
#include "webview/local_scheme.h"

namespace cvn::webview {

std::optional<std::string> origin_to_show(std::string_view url, std::string_view service_origin) {
    auto parsed = base::Url::parse(url);
    // The engine shows nothing it could not parse; an empty address is the view before its first page.
    if (!parsed) return std::nullopt;
    if (parsed->scheme() == kLocalScheme) return std::nullopt;
    const std::string origin = parsed->origin();
    if (origin == service_origin) return std::nullopt;
    if (origin == "null" || !parsed->has_host()) {
        // "about:blank" says what it is; a long data: or blob: address would fill the bar.
        std::string href = parsed->href();
        return href.size() <= kLongestAddressShown ? href : parsed->protocol();
    }
    return origin;
}

std::string back_to_service_label(std::string_view product_name) {
    return std::string(kBackToServicePrefix) + std::string(product_name);
}

}  // namespace cvn::webview
