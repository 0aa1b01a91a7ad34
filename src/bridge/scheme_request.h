#pragma once
// The checks every request to the `ipc` scheme passes before it becomes an invocation, in their
// fixed order, and the HTTP forms of the bridge's answers.

#include <optional>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "bridge/invoke_request.h"
#include "platform/http_exchange.h"

namespace cvn::bridge {

inline constexpr std::string_view kInvokeKeyHeader = "Cvn-Invoke-Key";
inline constexpr std::string_view kCallbackHeader = "Cvn-Callback";
inline constexpr std::string_view kErrorHeader = "Cvn-Error";
// Set by the bridge's own script world over anything the page gives: "top" from the top document.
inline constexpr std::string_view kFrameHeader = "Cvn-Frame";
inline constexpr std::string_view kStatusHeader = "Cvn-Status";
inline constexpr std::string_view kOriginHeader = "Origin";

inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kWebViewGoneText = "failed to acquire webview reference";
inline constexpr std::string_view kUnknownContentTypeText = "unknown content type";

// Either an answer to send at once (preflight, refusal) or the request to dispatch.
using SchemeCheck = std::variant<platform::HttpResponse, InvokeRequest>;

// A request whose head passed: the invocation so far, without its payload and headers.
struct SchemeHead {
    InvokeRequest invoke;
    bool json = false;  // the body is parsed as JSON, else kept as raw bytes
};
using HeadCheck = std::variant<platform::HttpResponse, SchemeHead>;

// Every check that needs no body, in their order. `web_view_alive` is false when the web view the
// request belongs to no longer exists; `body` tells whether a body follows, which only POST takes.
HeadCheck check_scheme_head(const platform::HttpRequest& head, platform::PendingBody body, bool web_view_alive);
// Gives a request whose head passed its payload and headers: the body, parsed as JSON within
// `limits` or kept as raw bytes. The refusal when the body is not the JSON its head announced.
std::optional<platform::HttpResponse> take_scheme_body(SchemeHead& head, platform::HttpRequest&& request,
                                                       base::JsonLimits limits = {});
// All of them, the body's last, for a request whose body is in hand.
SchemeCheck check_scheme_request(platform::HttpRequest request, bool web_view_alive);

// The path of a URL in the canonical form the engine hands over (the WHATWG serialization), still
// percent-encoded: what follows the authority, up to the query or fragment. Cheaper than a parse.
std::string_view canonical_url_path(std::string_view url);

// A refusal of the checks: 500, plain text.
platform::HttpResponse refusal_response(std::string_view text);
// A command's answer: 200 with the status header.
platform::HttpResponse answer_response(InvokeResponse answer);

}  // namespace cvn::bridge
