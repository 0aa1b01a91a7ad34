/*
 * A recursive-descent parser reads JSON text through one cursor, and a serializer walks the
 * finished tree to write it back. The parser is compiled in two forms with the same grammar code:
 * one builds JsonValue trees, the other only checks the text and moves the cursor. The whole-text
 * functions run a parser from the start of the text, while JsonObjectReader makes a new one in
 * each call and carries the offset, and whether the object has begun or ended, between calls.
 * Failures travel back as Result errors, which the parser words with the byte offset where it
 * stopped.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/utf8.h"

namespace cvn::base {

// Gives a number built in code the same two-part form as a parsed one, so that the serializer can
// write its text without formatting anything.
JsonValue::JsonValue(double d) {
    JsonNumber n;
    n.value = d;
    if (!std::isfinite(d)) {
        data_ = nullptr;  // JSON has no infinities or NaN; JSON.stringify writes null too
        return;
    }
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 0.1 gives "0.1". That takes at most 24 characters, so the buffer is large enough. No
    // terminating null is written, hence the end pointer in the assign.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    n.text.assign(buffer, result.ptr);
    data_ = std::move(n);
}

const JsonValue* JsonValue::find(std::string_view name) const {
    if (!is_object()) return nullptr;
    const JsonValue* found = nullptr;
    // Runs to the end instead of stopping at the first match, which is what lets the last
    // duplicate win: {"a":1,"a":2} yields the 2. The cost is linear in the number of members, and
    // the pointer returned points into this value, so it lasts only as long as the member stays in
    // place.
    for (const auto& [key, value] : as_object()) {
        if (key == name) found = &value;
    }
    return found;
}

namespace {

// What a number too large or too small for a double reads as: what JSON.parse in the page (and strtod
// before) reads, the correctly rounded value, an infinity or a zero of the number's sign. Not a parse
// error, which would refuse a whole message that the page's own parser accepts. `text` follows the
// JSON grammar and from_chars found it out of range, so the power of ten of its first significant
// digit tells over- from underflow: it is at least 308 or at most -324.
double beyond_range(std::string_view text) {
    // The sign is taken off first and put back at the end, since it has no bearing on whether the
    // magnitude is huge or tiny.
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::size_t mark = text.find_first_of("eE");
    const std::string_view digits = text.substr(0, mark);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
        std::string_view written = text.substr(mark + 1);
        const bool below = written.starts_with('-');
        if (below || written.starts_with('+')) written.remove_prefix(1);
        // Saturated: any exponent this large is far beyond a double either way.
        for (const char c : written) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (below) exponent = -exponent;
    }
    const std::size_t point = std::min(digits.find('.'), digits.size());
    // Skipping both zeros and the point finds the first significant digit on either side of the
    // point. With none, the number is a zero whatever its exponent, and the subtraction below
    // would have no position to work from.
    const std::size_t first = digits.find_first_not_of("0.");
    if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
    // The power of ten of that digit before the written exponent is applied. In "123" it is 2
    // (point 3, first 0); in "0.001" it is -3 (point 1, first 4).
    const auto lead =
        first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
    // Only the sign of the sum matters here. "-1e400" has lead 0 and exponent 400, so it becomes
    // minus infinity; "0.001e-400" sums to -403 and becomes zero.
    const double magnitude = lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// With `Build` false, the parser checks the text as it would parse it but makes no value (each
// value it returns is null) and copies nothing.
template <bool Build>
class Parser {
public:
    // The text is borrowed and must outlive the parser. A start offset is used rather than a
    // shortened view so that a parser resumed in the middle still reports offsets from the start
    // of the whole text.
    Parser(std::string_view text, JsonLimits limits, std::size_t pos = 0)
        : text_(text), max_depth_(limits.max_depth), max_values_(limits.max_values), pos_(pos) {}

    std::size_t pos() const { return pos_; }

    Result<JsonValue> parse_document() {
        // The document itself is at depth 0, so max_depth counts the arrays and objects open
        // around a value: with 1, "[1]" passes and "[[1]]" fails.
        auto value = parse_value(0);
        if (!value) return value;
        skip_space();
        if (pos_ != text_.size()) return error("unexpected text after the JSON value");
        return value;
    }

    // One value where the text stands.
    Result<JsonValue> parse_one() { return parse_value(0); }
    Result<std::string> parse_name() {
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '"') return error("expected a member name");
        return parse_string();
    }
    // Moves past the character only if it is there; otherwise just the white space is passed, so a
    // caller can go on to test for another character at the same place.
    bool at(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    // Reports the cursor as it is now, so a method that has read ahead must move pos_ back first
    // if the error should point at the start of the offending text.
    std::unexpected<Error> error(std::string_view what) const {
        return fail("invalid JSON at offset " + std::to_string(pos_) + ": " + std::string(what));
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Compares a prefix only and does not look at what follows the word. For "trueish" it accepts
    // "true", and the leftover "ish" fails in the caller, which wants a comma, a closing bracket
    // or the end.
    bool consume_literal(std::string_view word) {
        if (text_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

private:
    // Chooses the production from the first character after white space. On success the cursor
    // stands right behind the value, with the white space after it still unread, so callers skip
    // that themselves.
    Result<JsonValue> parse_value(std::size_t depth) {
        skip_space();
        if (pos_ >= text_.size()) return error("unexpected end of input");
        // What is only checked takes no memory for its values.
        if constexpr (Build) {
            // Counted before the value is read, so a container comes before its items and the
            // parse stops before making the value that goes over. "[1,1,1]" counts as 4.
            if (++values_ > max_values_) return error("more than " + std::to_string(max_values_) + " values");
        }
        const char c = text_[pos_];
        if (c == '{' || c == '[') {
            // Checked before descending, because each level of nesting is another level of
            // recursion on the call stack.
            if (depth >= max_depth_) return error("nesting too deep");
            return c == '{' ? parse_object(depth + 1) : parse_array(depth + 1);
        }
        if (c == '"') {
            auto s = parse_string();
            if (!s) return std::unexpected(s.error());
            if constexpr (!Build) return JsonValue();
            return JsonValue(std::move(*s));
        }
        if (consume_literal("true")) return JsonValue(true);
        if (consume_literal("false")) return JsonValue(false);
        if (consume_literal("null")) return JsonValue(nullptr);
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        return error("unexpected character");
    }

    // Walks the JSON grammar by hand to find where the number ends, and only then converts it. The
    // conversion routine alone would not do as the check, since it takes forms JSON forbids, such
    // as "1." or "01".
    Result<JsonValue> parse_number() {
        const std::size_t start = pos_;
        // Returns how many digits it passed, so that each place where the grammar demands at least
        // one can test for zero.
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-') ++pos_;
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 is left for
        // the caller to refuse as unexpected text.
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            return error("malformed number");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return error("malformed number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return error("malformed number");
        }
        // The grammar has been checked in full by now, and a number out of range is not an error,
        // so the checking form needs no conversion.
        if constexpr (!Build) return JsonValue();
        JsonNumber n;
        n.text = std::string(text_.substr(start, pos_ - start));
        // Not strtod: it reads the decimal mark of the process locale, which the toolkit sets from
        // the environment, so under de_DE "7.5" would read as 7. The grammar above is a subset of
        // from_chars'.
        const char* const end = n.text.data() + n.text.size();
        const auto [stop, status] = std::from_chars(n.text.data(), end, n.value);
        if (stop != end) return error("malformed number");
        // from_chars still moves to the end of the number when it is out of range but leaves
        // n.value untouched, so the value has to be set here.
        if (status == std::errc::result_out_of_range) n.value = beyond_range(n.text);
        return JsonValue(std::move(n));
    }

    Result<unsigned> parse_hex4() {
        // Tested once for all four digits, so the loop can read without looking for the end of the
        // text.
        if (pos_ + 4 > text_.size()) return error("truncated \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            // Each digit makes room for four more bits: "00e9" goes 0, 0, 0xE, 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return error("malformed \\u escape");
            }
        }
        return value;
    }

    // Expects the cursor on the opening quote, which callers have tested for, and leaves it behind
    // the closing one. The checking form returns an empty string, whatever the text held.
    Result<std::string> parse_string() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) return error("unterminated string");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) return error("control character in string");
            if (c != '\\') {
                if (c < 0x80) {
                    if constexpr (Build) out += static_cast<char>(c);
                    ++pos_;
                } else {
                    const std::size_t start = pos_;
                    const char32_t cp = decode_utf8(text_, pos_);
                    // U+FFFD is also a character that a text may hold, written as the bytes EF BF
                    // BD. Only when the decoder gives it for other bytes was the input ill-formed.
                    if (cp == kReplacementCharacter && text_.substr(start, pos_ - start) != "\xEF\xBF\xBD") {
                        // Back to the first bad byte, so the error names its offset.
                        pos_ = start;
                        return error("ill-formed UTF-8 in string");
                    }
                    if constexpr (Build) out.append(text_.substr(start, pos_ - start));
                }
                continue;
            }
            ++pos_;
            if (pos_ >= text_.size()) return error("unterminated escape");
            const char e = text_[pos_++];
            // Accepts exactly the escapes that the switch below accepts. Surrogates need no
            // pairing here, since a lone one is not an error and pairing changes only the output.
            if constexpr (!Build) {
                if (e == 'u') {
                    auto unit = parse_hex4();
                    if (!unit) return std::unexpected(unit.error());
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return error("unknown escape");
                }
                continue;
            }
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto unit = parse_hex4();
                    if (!unit) return std::unexpected(unit.error());
                    char32_t cp = *unit;
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_).starts_with("\\u")) {
                        const std::size_t save = pos_;
                        pos_ += 2;
                        auto low = parse_hex4();
                        if (!low) return std::unexpected(low.error());
                        if (*low >= 0xDC00 && *low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            pos_ = save;  // the next escape stands on its own
                        }
                    }
                    append_utf8(out, cp);  // lone surrogates come out as U+FFFD
                    break;
                }
                default:
                    return error("unknown escape");
            }
        }
    }

    Result<JsonValue> parse_array(std::size_t depth) {
        ++pos_;
        JsonArray items;
        skip_space();
        // The empty array is settled before the loop, which expects a value on each turn. That is
        // also why "[1,]" fails: after the comma, parse_value meets the bracket.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return JsonValue(std::move(items));
        }
        for (;;) {
            auto item = parse_value(depth);
            if (!item) return item;
            if constexpr (Build) items.push_back(std::move(*item));
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return JsonValue(std::move(items));
            } else {
                return error("expected ',' or ']'");
            }
        }
    }

    // Built like parse_array, with a name and a colon before each value. Duplicate names are kept
    // in the order written; choosing among them is left to JsonValue::find.
    Result<JsonValue> parse_object(std::size_t depth) {
        ++pos_;
        JsonObject members;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return JsonValue(std::move(members));
        }
        for (;;) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '"') return error("expected a member name");
            auto name = parse_string();
            if (!name) return std::unexpected(name.error());
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != ':') return error("expected ':'");
            ++pos_;
            auto value = parse_value(depth);
            if (!value) return value;
            if constexpr (Build) members.emplace_back(std::move(*name), std::move(*value));
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return JsonValue(std::move(members));
            } else {
                return error("expected ',' or '}'");
            }
        }
    }

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t max_values_;
    // Stays 0 in the checking form, which has no bound on values.
    std::size_t values_ = 0;
    // Byte offset of the next unread character. It may equal the text's size, so reads of
    // text_[pos_] come after a bounds test.
    std::size_t pos_ = 0;
};

// Recurses once per level of nesting, so the stack it needs grows with the depth of the tree.
void append_value(std::string& out, const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::null:
            out += "null";
            break;
        case JsonValue::Kind::boolean:
            out += value.as_bool() ? "true" : "false";
            break;
        case JsonValue::Kind::number:
            // The source text rather than the double: 9007199254740993 would come back as
            // 9007199254740992 if it went through the value.
            out += value.as_number().text;
            break;
        case JsonValue::Kind::string:
            append_json_string(out, value.as_string());
            break;
        case JsonValue::Kind::array: {
            out += '[';
            bool first = true;
            for (const JsonValue& item : value.as_array()) {
                if (!first) out += ',';
                first = false;
                append_value(out, item);
            }
            out += ']';
            break;
        }
        case JsonValue::Kind::object: {
            out += '{';
            bool first = true;
            for (const auto& [name, member] : value.as_object()) {
                if (!first) out += ',';
                first = false;
                // Names go through the same escaping as string values, since a name may hold
                // quotes or control characters too.
                append_json_string(out, name);
                out += ':';
                append_value(out, member);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text, std::size_t max_depth) {
    // Sets only the depth; max_values keeps its default, the largest std::size_t, so the number of
    // values is in effect unbounded.
    return Parser<true>(text, JsonLimits{max_depth}).parse_document();
}

Result<JsonValue> parse_json(std::string_view text, JsonLimits limits) {
    return Parser<true>(text, limits).parse_document();
}

Result<std::pair<std::string_view, std::string_view>> skip_json_value(std::string_view text, std::size_t max_depth) {
    Parser<false> parser(text, JsonLimits{max_depth});
    parser.at_end();  // past the white space in front
    const std::size_t start = parser.pos();
    if (auto checked = parser.parse_one(); !checked) return std::unexpected(checked.error());
    // Both views point into the caller's text and last only as long as it does. For " 12, 3" they
    // are "12" and ", 3"; the remainder is not checked, so a caller can go on from there.
    return std::pair{text.substr(start, parser.pos() - start), text.substr(parser.pos())};
}

JsonObjectReader::JsonObjectReader(std::string_view text, JsonLimits limits) : text_(text), limits_(limits) {}

Result<std::optional<std::string>> JsonObjectReader::next_name() {
    // Works on a local cursor and stores it in pos_ once the name and its colon have been read.
    // For {"a":1} the first call leaves pos_ at 5, value() or skip_value() moves it to 6, and the
    // second call finds the brace. One of those two must run between calls, or this one meets the
    // value where it wants a comma or a brace.
    Parser<false> parser(text_, limits_, pos_);
    if (ended_) return std::optional<std::string>();
    if (!started_) {
        if (!parser.at('{')) return fail("expected a JSON object");
        started_ = true;
        // A brace straight after the opening one is accepted only here. After a comma a name must
        // follow, so {"a":1,} fails.
        if (parser.at('}')) {
            ended_ = true;
        }
    } else if (!parser.at(',')) {
        if (!parser.at('}')) return parser.error("expected ',' or '}'");
        ended_ = true;
    }
    if (ended_) {
        if (!parser.at_end()) return parser.error("unexpected text after the JSON value");
        pos_ = parser.pos();
        return std::optional<std::string>();
    }
    // Names are small and wanted: built.
    Parser<true> names(text_, limits_, parser.pos());
    auto name = names.parse_name();
    if (!name) return std::unexpected(name.error());
    if (!names.at(':')) return names.error("expected ':'");
    pos_ = names.pos();
    return std::optional<std::string>(std::move(*name));
}

Result<JsonValue> JsonObjectReader::value() {
    // A new parser starts its counts at zero, so the limits apply to this member's value by
    // itself.
    Parser<true> parser(text_, limits_, pos_);
    auto value = parser.parse_one();
    pos_ = parser.pos();
    return value;
}

Result<std::string_view> JsonObjectReader::skip_value() {
    Parser<false> parser(text_, limits_, pos_);
    // Called for its skipping of white space, so that the view returned begins at the value's
    // first character.
    parser.at_end();
    const std::size_t start = parser.pos();
    if (auto checked = parser.parse_one(); !checked) return std::unexpected(checked.error());
    pos_ = parser.pos();
    return text_.substr(start, pos_ - start);
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    out += '"';
    const std::string repaired = repair_utf8(text);  // JSON text must be well-formed UTF-8
    for (const char c : repaired) {
        // Where char is signed, bytes of multi-byte characters are negative and would pass the
        // test for control characters below; unsigned, they are 0x80 or more and are copied as
        // they are.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string to_json(const JsonValue& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace cvn::base
