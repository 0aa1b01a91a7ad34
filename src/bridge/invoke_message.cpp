/*
 * Turns the text of a posted bridge message into an InvokeRequest and writes the replies that go
 * back. One forward-only reader is shared by the steps: read_head stops as soon as the three head
 * members are in, read_members carries on from that point to the end of the object, and
 * take_request then builds the payload from the slice noted on the way. What has been gathered
 * sits in request_, payload_ and seen_, so the steps must run in that order. The first error ends
 * the reading.
 */
#include "bridge/invoke_message.h"

#include <cmath>
#include <string>

#include "bridge/callback_script.h"

namespace cvn::bridge {
namespace {

using base::JsonValue;

// Adds the common prefix once, where an error arises. Errors from read_member and callback_id
// already have it, so callers pass those on unwrapped.
std::string invalid(std::string_view reason) { return "invalid bridge message: " + std::string(reason); }

Result<std::uint32_t> callback_id(const JsonValue* value, std::string_view field) {
    if (value == nullptr) return fail(invalid("missing field `" + std::string(field) + "`"));
    if (!value->is_number()) return fail(invalid("`" + std::string(field) + "` must be a number"));
    const double number = value->as_number().value;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // check must come before the cast, which is undefined for a double out of range: 4294967295
    // passes, while 4294967296, -1 and 1.5 do not.
    if (!(number >= 0 && number <= 4294967295.0) || std::floor(number) != number) {
        return fail(invalid("`" + std::string(field) + "` must be an unsigned 32-bit integer"));
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

namespace {

// The values index seen_, whose six entries run from kCmd to kKey. kOther is 6, one past its end,
// so it must stay last and never be used as an index.
enum Field { kCmd, kCallback, kError, kPayload, kOptions, kKey, kOther };

Field field_of(std::string_view name) {
    if (name == "cmd") return kCmd;
    if (name == "callback") return kCallback;
    if (name == "error") return kError;
    if (name == "payload") return kPayload;
    if (name == "options") return kOptions;
    if (name == kInvokeKeyField) return kKey;
    return kOther;
}

}  // namespace

InvokeMessageReader::InvokeMessageReader(std::string_view text, std::string_view origin,
                                         base::JsonLimits payload_limits)
    // The members other than the payload are a page's few small values.
    : reader_(text, base::JsonLimits{.max_depth = 512, .max_values = 4096}), payload_limits_(payload_limits) {
    request_.origin = std::string(origin);
    request_.transport = Transport::post_message;
}

// Reads the value of the member just named; false once the object has ended.
Result<bool> InvokeMessageReader::read_member(const std::string& name) {
    const Field field = field_of(name);
    // Has to return before seen_ is touched. Unknown members may therefore repeat without an
    // error.
    if (field == kOther) {
        if (auto skipped = reader_.skip_value(); !skipped) return fail(invalid(skipped.error().message));
        return true;
    }
    // JSON.stringify writes each name once. The key is the exception: the bridge's own world adds
    // it last, after any the page wrote, and the last one counts.
    if (seen_[field] && field != kKey) return fail(invalid("field `" + name + "` given twice"));
    seen_[field] = true;
    // Only the slice is kept here; its values are built later under payload_limits_, not under the
    // reader's own limits.
    if (field == kPayload) {
        auto skipped = reader_.skip_value();
        if (!skipped) return fail(invalid(skipped.error().message));
        payload_ = *skipped;
        return true;
    }
    auto value = reader_.value();
    if (!value) return fail(invalid(value.error().message));
    switch (field) {
        case kCmd:
            if (!value->is_string()) return fail(invalid("`cmd` must be a string"));
            request_.command = value->as_string();
            break;
        case kCallback:
        case kError: {
            auto id = callback_id(&*value, name);
            if (!id) return std::unexpected(id.error());
            (field == kCallback ? request_.callback : request_.error) = *id;
            break;
        }
        case kOptions:
            // A null `options` counts as absent, and so does a null `headers` inside it.
            if (value->is_null()) break;
            if (!value->is_object()) return fail(invalid("`options` must be an object"));
            if (const JsonValue* headers = value->find("headers"); headers != nullptr && !headers->is_null()) {
                if (!headers->is_object()) return fail(invalid("`options.headers` must be an object"));
                for (const auto& [header, text] : headers->as_object()) {
                    if (!text.is_string()) return fail(invalid("header `" + header + "` must be a string"));
                    request_.headers.emplace_back(header, text.as_string());
                }
            }
            // Only the type is checked and the value is not kept. Unlike `headers`, a null here is
            // refused.
            if (const JsonValue* blocked = value->find("customProtocolIpcBlocked");
                blocked != nullptr && !blocked->is_bool()) {
                return fail(invalid("`options.customProtocolIpcBlocked` must be a boolean"));
            }
            break;
        case kKey:
            if (!value->is_string()) return fail(invalid("`" + std::string(kInvokeKeyField) + "` must be a string"));
            request_.invoke_key = value->as_string();
            break;
        default:
            break;
    }
    return true;
}

// The three may come in any order, with other members between them. The pointer returned is to
// this reader's own request_, which later steps go on filling and take_request moves from.
Result<const InvokeRequest*> InvokeMessageReader::read_head() {
    while (!(seen_[kCmd] && seen_[kCallback] && seen_[kError])) {
        auto name = reader_.next_name();
        if (!name) return fail(invalid(name.error().message));
        if (!*name) break;
        if (auto read = read_member(**name); !read) return std::unexpected(read.error());
    }
    if (!seen_[kCmd]) return fail(invalid("missing field `cmd`"));
    if (!seen_[kCallback]) return fail(invalid("missing field `callback`"));
    if (!seen_[kError]) return fail(invalid("missing field `error`"));
    return &request_;
}

Result<InvokeRequest> InvokeMessageReader::read_rest() {
    if (auto read = read_members(); !read) return std::unexpected(read.error());
    return take_request();
}

// Runs to the end of the object even after a key has been seen, because a later key replaces an
// earlier one.
Result<void> InvokeMessageReader::read_members() {
    for (;;) {
        auto name = reader_.next_name();
        if (!name) return fail(invalid(name.error().message));
        if (!*name) break;
        if (auto read = read_member(**name); !read) return std::unexpected(read.error());
    }
    if (!seen_[kKey]) return fail(invalid("missing field `" + std::string(kInvokeKeyField) + "`"));
    return {};
}

// Without a payload member the body stays a default JsonValue. Call it once, since the request is
// moved out.
Result<InvokeRequest> InvokeMessageReader::take_request() {
    // JSON.stringify leaves out an undefined payload.
    if (seen_[kPayload]) {
        auto payload = base::parse_json(payload_, payload_limits_);
        if (!payload) return fail(invalid(payload.error().message));
        request_.payload = std::move(*payload);
    }
    return std::move(request_);
}

Result<InvokeRequest> parse_invoke_message(std::string_view text, std::string_view origin,
                                           base::JsonLimits payload_limits) {
    InvokeMessageReader reader(text, origin, payload_limits);
    if (auto head = reader.read_head(); !head) return std::unexpected(head.error());
    return reader.read_rest();
}

// For id 7, the JSON value true gives "j7", a newline and "true"; the bytes 1 and 2 give "b7", a
// newline and their array.
std::string message_answer(std::uint32_t id, const InvokeBody& value) {
    const auto* bytes = std::get_if<Bytes>(&value);
    std::string out(1, bytes != nullptr ? 'b' : 'j');
    out += std::to_string(id);
    out += '\n';
    if (bytes == nullptr) return out + base::to_json(std::get<base::JsonValue>(value));
    append_byte_array(out, *bytes);
    return out;
}

// Carries no id, as a message that failed to parse may not have supplied one.
std::string message_refusal(std::string_view description) { return "c" + std::string(description); }

}  // namespace cvn::bridge
