/*
 * Turns the text a page posts into an InvokeRequest, and builds the strings that go back in reply.
 * Parsing checks one field after another and stops at the first fault, so the error describes that
 * fault alone, behind a common prefix. The invoke key is copied into the request here, not
 * compared with anything. Fields are read through pointers into the parsed tree, which therefore
 * has to stay alive and in place until the request is filled.
 */
#include "bridge/invoke_message.h"

#include <cmath>
#include <string>

#include "bridge/callback_script.h"

namespace cvn::bridge {
namespace {

using base::JsonValue;

std::string invalid(std::string_view reason) { return "invalid bridge message: " + std::string(reason); }

Result<std::uint32_t> callback_id(const JsonValue* value, std::string_view field) {
    if (value == nullptr) return fail(invalid("missing field `" + std::string(field) + "`"));
    if (!value->is_number()) return fail(invalid("`" + std::string(field) + "` must be a number"));
    const double number = value->as_number().value;
    // The range test is negated so that NaN, which fails every comparison, is refused as well. It
    // has to pass before the cast below, because converting a double outside the target's range is
    // undefined. 4294967295 is accepted; 4294967296, -1 and 1.5 are not.
    if (!(number >= 0 && number <= 4294967295.0) || std::floor(number) != number) {
        return fail(invalid("`" + std::string(field) + "` must be an unsigned 32-bit integer"));
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

Result<InvokeRequest> parse_invoke_message(std::string_view text, std::string_view origin) {
    auto parsed = base::parse_json(text);
    if (!parsed) return fail(invalid(parsed.error().message));
    if (!parsed->is_object()) return fail(invalid("expected a JSON object"));
    JsonValue& message = *parsed;

    InvokeRequest request;
    const JsonValue* cmd = message.find("cmd");
    if (cmd == nullptr) return fail(invalid("missing field `cmd`"));
    if (!cmd->is_string()) return fail(invalid("`cmd` must be a string"));
    request.command = cmd->as_string();

    auto callback = callback_id(message.find("callback"), "callback");
    if (!callback) return std::unexpected(callback.error());
    auto error = callback_id(message.find("error"), "error");
    if (!error) return std::unexpected(error.error());
    request.callback = *callback;
    request.error = *error;

    // A missing `options` and a null one mean the same, no headers; the same goes for `headers`
    // inside it.
    if (const JsonValue* options = message.find("options"); options != nullptr && !options->is_null()) {
        if (!options->is_object()) return fail(invalid("`options` must be an object"));
        if (const JsonValue* headers = options->find("headers"); headers != nullptr && !headers->is_null()) {
            if (!headers->is_object()) return fail(invalid("`options.headers` must be an object"));
            for (const auto& [name, value] : headers->as_object()) {
                if (!value.is_string()) return fail(invalid("header `" + name + "` must be a string"));
                request.headers.emplace_back(name, value.as_string());
            }
        }
        if (const JsonValue* blocked = options->find("customProtocolIpcBlocked");
            blocked != nullptr && !blocked->is_bool()) {
            return fail(invalid("`options.customProtocolIpcBlocked` must be a boolean"));
        }
    }

    const JsonValue* key = message.find(kInvokeKeyField);
    if (key == nullptr) return fail(invalid("missing field `" + std::string(kInvokeKeyField) + "`"));
    if (!key->is_string()) return fail(invalid("`" + std::string(kInvokeKeyField) + "` must be a string"));
    request.invoke_key = key->as_string();

    // JSON.stringify leaves out an undefined payload. The message is ours to take apart.
    JsonValue payload;
    // Iterates over mutable members so that a large payload is moved out instead of copied. The
    // first member of that name is taken; without one, the payload stays a default JsonValue.
    for (auto& [name, value] : message.as_object()) {
        if (name == "payload") {
            payload = std::move(value);
            break;
        }
    }
    request.payload = std::move(payload);
    request.origin = std::string(origin);
    // `top_frame` keeps its default of false, as nothing in the message text decides it.
    request.transport = Transport::post_message;
    return request;
}

// The leading letter tells the page how to read what follows the newline: id 7 with the JSON value
// true gives "j7", a newline, then "true".
std::string message_answer(std::uint32_t id, const InvokeBody& value) {
    const auto* bytes = std::get_if<Bytes>(&value);
    std::string out(1, bytes != nullptr ? 'b' : 'j');
    out += std::to_string(id);
    out += '\n';
    if (bytes == nullptr) return out + base::to_json(std::get<base::JsonValue>(value));
    append_byte_array(out, *bytes);
    return out;
}

std::string message_refusal(std::string_view description) { return "c" + std::string(description); }

}  // namespace cvn::bridge
