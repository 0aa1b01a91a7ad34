#pragma once
// JSON (RFC 8259) values, a parser and a serializer. Numbers keep their source text next to a
// double, so integers beyond 2^53 survive a round trip. Strings are UTF-8; an escaped lone
// surrogate becomes U+FFFD, as a JavaScript TextEncoder would write it.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

namespace cvn::base {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;  // source order kept

struct JsonNumber {
    std::string text;  // as written, or as formatted when made from a double
    double value = 0;
};

class JsonValue {
public:
    enum class Kind { null, boolean, number, string, array, object };

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : data_(b) {}
    JsonValue(double d);
    JsonValue(int i) : JsonValue(static_cast<double>(i)) {}
    JsonValue(JsonNumber n) : data_(std::move(n)) {}
    JsonValue(std::string s) : data_(std::move(s)) {}
    JsonValue(const char* s) : data_(std::string(s)) {}
    JsonValue(JsonArray a) : data_(std::move(a)) {}
    JsonValue(JsonObject o) : data_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::null; }
    bool is_bool() const { return kind() == Kind::boolean; }
    bool is_number() const { return kind() == Kind::number; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }

    // Accessors require the matching kind.
    bool as_bool() const { return std::get<bool>(data_); }
    const JsonNumber& as_number() const { return std::get<JsonNumber>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const JsonArray& as_array() const { return std::get<JsonArray>(data_); }
    JsonArray& as_array() { return std::get<JsonArray>(data_); }
    const JsonObject& as_object() const { return std::get<JsonObject>(data_); }
    JsonObject& as_object() { return std::get<JsonObject>(data_); }

    // Member lookup on an object (the last of duplicate names wins); null when absent or not an object.
    const JsonValue* find(std::string_view name) const;

private:
    std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> data_;
};

// Parses one JSON text (surrounding white space allowed). Nesting deeper than `max_depth` fails.
Result<JsonValue> parse_json(std::string_view text, std::size_t max_depth = 512);

// Compact serialization; strings escape '"', '\\' and control characters only.
std::string to_json(const JsonValue& value);
void append_json_string(std::string& out, std::string_view text);

}  // namespace cvn::base
