#pragma once
// How a command reads its arguments: by key from the JSON payload object, with the three fixed
// texts for a missing key, a value of the wrong shape and a raw-bytes payload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

// Decoders for the shapes commands take; each fails with a short description of the mismatch.
// A command with a shape of its own adds an overload next to its type.
Result<void> decode_arg(const base::JsonValue& value, std::string& out);
Result<void> decode_arg(const base::JsonValue& value, bool& out);
Result<void> decode_arg(const base::JsonValue& value, double& out);
Result<void> decode_arg(const base::JsonValue& value, std::int64_t& out);
Result<void> decode_arg(const base::JsonValue& value, std::uint32_t& out);
Result<void> decode_arg(const base::JsonValue& value, base::JsonValue& out);
Result<void> decode_arg(const base::JsonValue& value, std::vector<std::string>& out);

std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view error);
std::string bytes_payload_text(std::string_view command, std::string_view key);

class CommandArgs {
public:
    // `command` is the command name without the plugin part; `payload` must outlive the reader.
    CommandArgs(std::string_view command, const InvokeBody& payload) : command_(command), payload_(&payload) {}

    template <class T>
    Result<T> required(std::string_view key) const {
        auto value = lookup(key);
        if (!value) return std::unexpected(value.error());
        if (*value == nullptr) return fail(missing_key_text(command_, key));
        return decode<T>(key, **value);
    }

    // Absent and null both give nothing.
    template <class T>
    Result<std::optional<T>> optional(std::string_view key) const {
        auto value = lookup(key);
        if (!value) return std::unexpected(value.error());
        if (*value == nullptr || (*value)->is_null()) return std::optional<T>();
        auto decoded = decode<T>(key, **value);
        if (!decoded) return std::unexpected(decoded.error());
        return std::optional<T>(std::move(*decoded));
    }

    // The value under `key` itself rather than a copy, for a command that bounds a value before it
    // reads it.
    Result<const base::JsonValue*> required_value(std::string_view key) const {
        auto value = lookup(key);
        if (!value) return std::unexpected(value.error());
        if (*value == nullptr) return fail(missing_key_text(command_, key));
        return *value;
    }

    // The raw-bytes payload, for commands that take bytes rather than keyed values.
    const Bytes* bytes() const { return std::get_if<Bytes>(payload_); }

private:
    // The value stored under `key`, or null when there is none.
    Result<const base::JsonValue*> lookup(std::string_view key) const;

    template <class T>
    Result<T> decode(std::string_view key, const base::JsonValue& value) const {
        T out{};
        if (auto ok = decode_arg(value, out); !ok) return fail(invalid_args_text(command_, key, ok.error().message));
        return out;
    }

    std::string_view command_;
    const InvokeBody* payload_;
};

}  // namespace cvn::bridge
