/*
 * Writes native values as JavaScript source for the page to evaluate. A callback script asks
 * `value_expression` for its argument; raw bytes become an ArrayBuffer there, while JSON goes on
 * to `json_expression`, which either embeds the text directly or quotes it for JSON.parse. The two
 * escaping functions serve those two forms and aren't interchangeable: one keeps JSON as it is,
 * the other makes a string literal of it.
 */
#include "bridge/callback_script.h"

namespace cvn::bridge {
namespace {

// The UTF-8 forms of U+2028 and U+2029. Each is three bytes long, which is why the loops below
// skip two more after a match.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

// Writes the high four bits, then the low four: a line feed, 0x0A, becomes \x0a.
void append_hex_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

}  // namespace

std::string script_safe_json(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const std::string_view rest = json.substr(i);
        if (rest.starts_with(kLineSeparator)) {
            out += "\\u2028";
            i += 2;
        } else if (rest.starts_with(kParagraphSeparator)) {
            out += "\\u2029";
            i += 2;
        } else {
            out += json[i];
        }
    }
    return out;
}

std::string single_quoted_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    out += '\'';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // `char` may be signed. Without this cast, bytes from 0x80 up could compare as negative,
        // pass the `< 0x20` test and break UTF-8 text into hex escapes.
        const auto byte = static_cast<unsigned char>(c);
        const std::string_view rest = text.substr(i);
        // Doubling keeps JSON's own escapes intact: a backslash and "n" in the text reach
        // JSON.parse as those two characters, not as a line break.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (rest.starts_with(kLineSeparator)) {
            out += "\\u2028";
            i += 2;
        } else if (rest.starts_with(kParagraphSeparator)) {
            out += "\\u2029";
            i += 2;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Line terminators end a literal; the other controls are escaped so the text stays printable.
            append_hex_escape(out, byte);
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

void append_byte_array(std::string& out, const Bytes& bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
}

std::string value_expression(const InvokeBody& value) {
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        std::string out = "new Uint8Array(";
        append_byte_array(out, *bytes);
        // `.buffer` hands the page the ArrayBuffer itself instead of the typed array around it.
        // Empty data gives a buffer of length zero.
        out += ").buffer";
        return out;
    }
    const auto& json = std::get<base::JsonValue>(value);
    return json_expression(json, base::to_json(json));
}

// Text of 10240 bytes is still embedded directly; 10241 bytes go through JSON.parse. Strings,
// numbers and other scalars are embedded at any length. The key search also matches "__proto__" as
// a plain string value, which merely takes the JSON.parse route to the same result.
std::string json_expression(const base::JsonValue& value, std::string_view text) {
    // An object literal takes a "__proto__" key for the prototype, not a member; JSON.parse keeps
    // it a member, as the value has it.
    if ((value.is_object() || value.is_array()) &&
        (text.size() > kJsonParseThreshold || text.find("\"__proto__\"") != std::string_view::npos)) {
        return "JSON.parse(" + single_quoted_literal(text) + ")";
    }
    return script_safe_json(text);
}

std::string run_callback_script(std::uint32_t id, const InvokeBody& value) {
    return "window.__CVN_BRIDGE__.runCallback(" + std::to_string(id) + ", " + value_expression(value) + ")";
}

}  // namespace cvn::bridge
