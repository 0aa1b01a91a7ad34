/*
 * Serves the application's built-in pages from the configuration and forms the origin they are
 * seen under. A request's path is looked up among the stored assets and answered with the page or
 * a plain 404; a request with a body gets a fixed 400 instead. All these answers name the local
 * origin as the one allowed to read them.
 */
#include "webview/local_scheme.h"

#include "base/url.h"
#include "config/config.h"

namespace cvn::webview {

std::string scheme_origin(std::string_view scheme, SchemeUrlForm form, bool use_https) {
    if (form == SchemeUrlForm::custom_scheme) return std::string(scheme) + "://localhost";
    return std::string(use_https ? "https://" : "http://") + std::string(scheme) + ".localhost";
}

platform::HttpResponse local_asset_response(const config::Config& config, const platform::HttpRequest& request,
                                            std::string_view local_origin) {
    platform::HttpResponse response;
    // Set before the lookup, so the 404 carries the origin and policy headers as well.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(local_origin));
    if (config.content_security_policy) {
        response.headers.emplace_back("Content-Security-Policy", *config.content_security_policy);
    }
    std::string path = "/";
    // Assets are looked up by decoded path, so "/a%20b" finds "/a b". A URL that doesn't parse is
    // answered as "/".
    if (auto url = base::Url::parse(request.url)) path = base::percent_decode(url->pathname());
    auto asset = config.local_asset(path);
    if (!asset) {
        response.status = 404;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body = "not found";
        return response;
    }
    // Every stored asset is the connecting page.
    response.headers.emplace_back("Content-Type", "text/html");
    response.body = std::string(*asset);
    return response;
}

platform::HttpResponse local_body_refusal(std::string_view local_origin) {
    return platform::HttpResponse{
        400,
        {{"Access-Control-Allow-Origin", std::string(local_origin)}, {"Content-Type", "text/plain"}},
        std::string(platform::kBodyNotAllowedText)};
}

}  // namespace cvn::webview
