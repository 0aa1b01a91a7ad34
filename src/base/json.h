#pragma once
// JSON (RFC 8259) values, a parser and a serializer. Numbers keep their source text next to a
// double, so integers beyond 2^53 survive a round trip. Strings are UTF-8; an escaped lone
// surrogate becomes U+FFFD, as a JavaScript TextEncoder would write it.

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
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

// What one parse may build. The memory a parse takes grows with the number of values it makes,
// not with the length of the text: "[1,1,1]" makes a value of every two bytes, each some fifty bytes
// of memory, so a caller that takes text from a page bounds the values as well as the text.
struct JsonLimits {
    std::size_t max_depth = 512;
    std::size_t max_values = std::numeric_limits<std::size_t>::max();
};

// Parses one JSON text (surrounding white space allowed). Nesting deeper than `max_depth` fails, and
// so does a text of more values than `max_values` (every array, object, string, number and literal
// is one; member names are not).
Result<JsonValue> parse_json(std::string_view text, std::size_t max_depth = 512);
Result<JsonValue> parse_json(std::string_view text, JsonLimits limits);
// The text of the one JSON value at the start of `text` after white space, checked as parse_json
// checks it (nesting included) but with nothing built, so with no bound on its values, and the rest
// of `text` after it.
Result<std::pair<std::string_view, std::string_view>> skip_json_value(std::string_view text,
                                                                      std::size_t max_depth = 512);

// Reads a JSON object member by member, so that a reader can decide on its first members before
// anything of the rest is read: each value is either built or only checked and handed over as text.
class JsonObjectReader {
public:
    explicit JsonObjectReader(std::string_view text, JsonLimits limits = {});
    // The next member's name, or nothing once the object has ended and only white space follows.
    // Fails on text that is not an object.
    Result<std::optional<std::string>> next_name();
    // The value of the member just named, built or only checked.
    Result<JsonValue> value();
    Result<std::string_view> skip_value();

private:
    std::string_view text_;
    JsonLimits limits_;
    std::size_t pos_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

// Compact serialization; strings escape '"', '\\' and control characters only.
std::string to_json(const JsonValue& value);
void append_json_string(std::string& out, std::string_view text);

}  // namespace cvn::base
