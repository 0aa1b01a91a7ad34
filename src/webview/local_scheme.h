#pragma once
// The local-asset scheme: the application's built-in pages, served from the configuration.

#include <string>
#include <string_view>

#include "platform/http_exchange.h"
#include "platform/web_engine.h"

namespace cvn::config {
class Config;
}

namespace cvn::webview {

inline constexpr std::string_view kLocalScheme = "cvn";

using platform::SchemeUrlForm;

// The origin pages see for `scheme`, without a trailing "/".
std::string scheme_origin(std::string_view scheme, SchemeUrlForm form, bool use_https);

// Answers a request for a local asset. `local_origin` is the application's own local origin.
platform::HttpResponse local_asset_response(const config::Config& config, const platform::HttpRequest& request,
                                            std::string_view local_origin);
// Local assets take no request body: the answer to one that comes with a body, never read.
platform::HttpResponse local_body_refusal(std::string_view local_origin);

}  // namespace cvn::webview
