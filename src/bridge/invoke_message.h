#pragma once
// The postMessage transport's bridge message: a JSON object with `cmd`, `callback`, `error`,
// `payload`, `options` and the invoke key.

#include <string_view>

#include "base/error.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

inline constexpr std::string_view kInvokeKeyField = "__cvnInvokeKey";

// The request a message carries, or the description of what is wrong with it. `source_url` is
// the URL of the frame that posted it and becomes the request's origin.
Result<InvokeRequest> parse_invoke_message(std::string_view text, std::string_view source_url);

// What the page runs for a message that is not a bridge message.
std::string console_error_script(std::string_view description);

}  // namespace cvn::bridge
