#include "bridge/command_args.h"

#include <cmath>

namespace cvn::bridge {
namespace {

using base::JsonValue;

// How a value shows in a mismatch description: its kind and, for scalars, the value itself.
std::string describe(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::null:
            return "null";
        case JsonValue::Kind::boolean:
            return std::string("boolean `") + (value.as_bool() ? "true" : "false") + "`";
        case JsonValue::Kind::number:
            return "number `" + value.as_number().text + "`";
        case JsonValue::Kind::string:
            return "string " + base::to_json(value);
        case JsonValue::Kind::array:
            return "an array";
        case JsonValue::Kind::object:
            return "an object";
    }
    return "a value";
}

std::unexpected<Error> mismatch(const JsonValue& value, std::string_view expected) {
    return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Result<double> integer(const JsonValue& value, double low, double high, std::string_view expected) {
    if (!value.is_number()) return mismatch(value, expected);
    const double number = value.as_number().value;
    // Both bounds are inclusive. A whole value such as 3.0 passes and 3.5 does not. NaN fails the
    // floor comparison and an infinity fails the range, so with bounds that fit the target type
    // the callers' casts cannot overflow.
    if (std::floor(number) != number || number < low || number > high) return mismatch(value, expected);
    return number;
}

}  // namespace

Result<void> decode_arg(const JsonValue& value, std::string& out) {
    if (!value.is_string()) return mismatch(value, "a string");
    out = value.as_string();
    return {};
}

Result<void> decode_arg(const JsonValue& value, bool& out) {
    if (!value.is_bool()) return mismatch(value, "a boolean");
    out = value.as_bool();
    return {};
}

Result<void> decode_arg(const JsonValue& value, double& out) {
    if (!value.is_number()) return mismatch(value, "a number");
    out = value.as_number().value;
    return {};
}

Result<void> decode_arg(const JsonValue& value, std::int64_t& out) {
    // Beyond 2^53 a double no longer holds every integer, so larger values are refused.
    constexpr double kLimit = 9007199254740991.0;
    // The limit is 2^53 - 1 rather than 2^53, because 2^53 + 1 rounds to 2^53 as a double and the
    // two could not be told apart.
    auto number = integer(value, -kLimit, kLimit, "an integer");
    if (!number) return std::unexpected(number.error());
    out = static_cast<std::int64_t>(*number);
    return {};
}

Result<void> decode_arg(const JsonValue& value, std::uint32_t& out) {
    auto number = integer(value, 0, 4294967295.0, "an unsigned 32-bit integer");
    if (!number) return std::unexpected(number.error());
    out = static_cast<std::uint32_t>(*number);
    return {};
}

Result<void> decode_arg(const JsonValue& value, JsonValue& out) {
    out = value;
    return {};
}

// Stops at the first item that is not a string and describes that item, not the array. out then
// holds the items before it, which CommandArgs discards.
Result<void> decode_arg(const JsonValue& value, std::vector<std::string>& out) {
    if (!value.is_array()) return mismatch(value, "a sequence of strings");
    out.clear();
    for (const JsonValue& item : value.as_array()) {
        if (!item.is_string()) return mismatch(item, "a string");
        out.push_back(item.as_string());
    }
    return {};
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view error) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(error);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

Result<const JsonValue*> CommandArgs::lookup(std::string_view key) const {
    if (std::holds_alternative<Bytes>(*payload_)) return fail(bytes_payload_text(command_, key));
    const auto& json = std::get<JsonValue>(*payload_);
    if (json.is_null()) return nullptr;
    if (!json.is_object())
        return fail(
            invalid_args_text(command_, key, "invalid type: " + describe(json) + ", expected an object of arguments"));
    return json.find(key);
}

}  // namespace cvn::bridge
