#pragma once
// The postMessage transport's bridge message: a JSON object with `cmd`, `callback`, `error`,
// `payload`, `options` and the invoke key.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

inline constexpr std::string_view kInvokeKeyField = "__cvnInvokeKey";

// The request a message carries, or the description of what is wrong with it. `origin` is the
// origin of the document that posted it, which the request is classified by.
Result<InvokeRequest> parse_invoke_message(std::string_view text, std::string_view origin);

// The replies to a message, which the page's half of the bridge reads: "j<id>\n<JSON>" calls back
// with the value, "b<id>\n<JSON array of bytes>" with an ArrayBuffer of them, and "c<description>"
// writes the description of a message that is not a bridge message to the page's console.
std::string message_answer(std::uint32_t id, const InvokeBody& value);
std::string message_refusal(std::string_view description);

}  // namespace cvn::bridge
