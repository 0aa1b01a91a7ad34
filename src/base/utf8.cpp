/*
 * Converts text between UTF-8 and UTF-16 and checks or repairs UTF-8 that may be malformed.
 * Everything that reads UTF-8 loops over one strict decoder, which moves a shared position forward
 * and yields U+FFFD for an ill-formed sequence instead of failing. Everything that encodes UTF-8
 * goes through one appender, which replaces values that are not Unicode scalars. No state is kept
 * between calls.
 */
#include "base/utf8.h"

namespace cvn::base {

namespace {

constexpr bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

// Requires pos < text.size(), since the lead byte is read unchecked. Each call advances pos by at
// least one byte, so the callers' loops end even on garbage.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0Fu;
        // After E0, a second byte below A0 would encode a value under U+0800, which fits in two
        // bytes.
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 1; k < length; ++k, ++i) {
        const unsigned char low = k == 1 ? second_low : 0x80;
        const unsigned char high = k == 1 ? second_high : 0xBF;
        if (i >= text.size() || !in_range(byte_at(i), low, high)) {
            // For E2 82 41, pos stops at 41, so the two-byte fragment gives one U+FFFD and the "A"
            // is still decoded next.
            pos = i;  // the maximal subpart ends before the offending byte
            return kReplacementCharacter;
        }
        value = (value << 6) | (byte_at(i) & 0x3Fu);
    }
    pos = i;
    return value;
}

void append_utf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A U+FFFD properly encoded in the input is valid, so the consumed bytes tell it apart
        // from a decoding error.
        if (decode_utf8(text, pos) == kReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = decode_utf8(text, pos);
        if (cp < 0x80 || cp != kReplacementCharacter) {
            out.append(text.substr(start, pos - start));
        } else {
            append_utf8(out, cp);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = decode_utf8(text, pos);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 gives v = 0xF600, hence the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Only a starting size: one unit can need three bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            // Skips the low surrogate already consumed by the pair.
            ++i;
        } else {
            append_utf8(out, unit);  // a lone surrogate comes out as U+FFFD
        }
    }
    return out;
}

}  // namespace cvn::base
