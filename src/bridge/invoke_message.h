#pragma once
// The postMessage transport's bridge message: a JSON object with `cmd`, `callback`, `error`,
// `payload`, `options` and the invoke key.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

inline constexpr std::string_view kInvokeKeyField = "__cvnInvokeKey";

// Reads a bridge message in two steps, so that the gate can decide on what it needs before the
// rest is read: first the command and the two callback identifiers, then everything else, the
// payload built last and within `payload_limits`. The page's half writes those three first, so for
// its messages the first step reads nothing else; members before them are checked, not built.
// `origin` is the origin of the document that posted the message, which it is classified by.
class InvokeMessageReader {
public:
    InvokeMessageReader(std::string_view text, std::string_view origin, base::JsonLimits payload_limits = {});

    // The request without its payload, options and key, or what is wrong with the message so far.
    Result<const InvokeRequest*> read_head();
    // The whole request, once read_head has passed: read_members, then take_request.
    Result<InvokeRequest> read_rest();
    // The members after the head, with the payload only checked and found; its size then tells
    // what building it costs. Once read_head has passed.
    Result<void> read_members();
    std::size_t payload_size() const { return payload_.size(); }
    // The request with its payload built, once read_members has passed. Touches only the text and
    // this reader, so it may run on another thread while both stay.
    Result<InvokeRequest> take_request();
    // The request as read so far (no payload before take_request).
    const InvokeRequest& request() const { return request_; }

private:
    Result<bool> read_member(const std::string& name);

    base::JsonObjectReader reader_;
    base::JsonLimits payload_limits_;
    InvokeRequest request_;
    std::string_view payload_;
    bool seen_[6] = {};  // cmd, callback, error, payload, options, the key
};

// The request a message carries, or the description of what is wrong with it.
Result<InvokeRequest> parse_invoke_message(std::string_view text, std::string_view origin,
                                           base::JsonLimits payload_limits = {});

// The replies to a message, which the page's half of the bridge reads: "j<id>\n<JSON>" calls back
// with the value, "b<id>\n<JSON array of bytes>" with an ArrayBuffer of them, and "c<description>"
// writes the description of a message that is not a bridge message to the page's console.
std::string message_answer(std::uint32_t id, const InvokeBody& value);
std::string message_refusal(std::string_view description);

}  // namespace cvn::bridge
