#pragma once
// A request to one of the web view's custom schemes and the answer to it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string url;
    HttpHeaders headers;
    std::string body;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::string body;
};

// Whether a request's head is followed by a body, which is still unread while the head is checked.
enum class PendingBody { none, unread };

// The refusal (400) of a body sent where none is taken; nothing of it is read.
inline constexpr std::string_view kBodyNotAllowedText = "this request takes no body";

// Answers a request once. Safe to call from any thread; the backend hands the answer to the
// engine on the main thread.
using Responder = std::function<void(HttpResponse)>;

}  // namespace cvn::platform
