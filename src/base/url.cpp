/*
 * Parses URL text into a Url, writes it back out, and supplies the percent-encoding and host
 * conversion that both need. Url::parse repairs the UTF-8 and hands the text to UrlParser::run, a
 * state machine that fills the Url's members directly, while parse_with_override starts the same
 * machine at a chosen state to change one part of an existing Url. Host text goes through
 * parse_host, which picks IPv6, opaque, IPv4 or domain handling and returns the normalized form.
 * Components are stored already encoded, so the getters and href() mostly join strings. An unset
 * host, query or fragment differs from an empty one, and href() depends on that difference.
 */
#include "base/url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "base/utf8.h"

namespace cvn::base {

namespace {

// Input bytes are widened to 0..255 before being tested, so -1 cannot collide with a real byte.
constexpr int kEof = -1;

// The classifiers take int so that kEof can be passed directly; it fails each range test and falls
// into the non-matching branch.
constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Requires is_hex(c). Other input is not rejected and gives a meaningless number, so callers test
// first.
constexpr int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Changes A to Z only, so the bytes of multi-byte UTF-8 sequences pass through untouched and the
// locale plays no part.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower(c);
    return out;
}

// Decides membership by walking from the smallest set to the largest. Each stage tests the
// characters that the next set adds and then returns for the set that ends there, so the order of
// the lines defines the sets. For '?' the query set returns false before the path test is reached,
// while path and the later sets return true.
constexpr bool in_set_slow(unsigned char c, EncodeSet set) {
    // Control bytes, DEL and every byte of a non-ASCII sequence belong to all the sets.
    if (c < 0x20 || c > 0x7E) return true;
    if (set == EncodeSet::c0_control) return false;
    const auto any_of = [c](std::string_view chars) {
        return chars.find(static_cast<char>(c)) != std::string_view::npos;
    };
    // The fragment set is a side branch: it has the backtick, which query lacks, and leaves out
    // '#', which query has.
    if (set == EncodeSet::fragment) return any_of(" \"<>`");
    if (any_of(" \"#<>")) return true;
    if (set == EncodeSet::query) return false;
    // The apostrophe is added for special_query alone. Path and userinfo do not inherit it; it
    // comes back in the last line for form.
    if (set == EncodeSet::special_query) return c == '\'';
    if (any_of("?^`{}")) return true;
    if (set == EncodeSet::path) return false;
    if (any_of("/:;=@[\\]|")) return true;
    if (set == EncodeSet::userinfo) return false;
    // '%' first appears here, so sets up to userinfo leave existing escapes such as %41 as they
    // are, while component and form turn the '%' into %25.
    if (any_of("$%&+,")) return true;
    if (set == EncodeSet::component) return false;
    return any_of("!'()~");
}

// One bit per encode set for every byte, so encoding is a table lookup per byte.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        // Relies on form being the highest enumerator and on its value being at most 7, since each
        // set takes one bit of a uint8_t. A new set placed after form would be left out of the
        // table, and a ninth set would need a wider element type.
        for (unsigned set = 0; set <= static_cast<unsigned>(EncodeSet::form); ++set) {
            if (in_set_slow(static_cast<unsigned char>(c), static_cast<EncodeSet>(set)))
                table[c] |= static_cast<std::uint8_t>(1u << set);
        }
    }
    return table;
}

// Being constexpr, the table is computed during compilation, so in_set costs one load and one
// shift at run time.
constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

bool in_set(unsigned char c, EncodeSet set) {
    return ((unsigned{kEncodeTable[c]} >> static_cast<unsigned>(set)) & 1u) != 0;
}

// Works on single bytes, so a multi-byte character becomes one escape per byte. For '/' (0x2F) in
// the userinfo set, the high nibble 2 and low nibble 15 give "%2F".
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    if (in_set(c, set)) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else {
        out += static_cast<char>(c);
    }
}

bool is_forbidden_host_code_point(char c) {
    // The explicit length 17 is needed because the literal starts with a NUL, at which a length
    // taken from the C string would stop. Update it whenever a character is added or removed.
    return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

// Applied after percent-decoding, so a '%' still present here is literal data, for example from
// "%25", and makes the domain invalid.
bool is_forbidden_domain_code_point(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// Accepts both "C:" and "C|". The path state rewrites the second form to the first, which is why
// stored paths are checked with the normalized variant instead.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// The letter pair must be a whole segment: "C:" and "C:/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || std::string_view("/\\?#").find(s[2]) != std::string_view::npos;
}

// Recognizes the escaped dot as well, because '%' survives path encoding and "%2e" would otherwise
// be stored as an ordinary segment.
bool is_single_dot(std::string_view s) { return s == "." || (s.size() == 3 && ascii_lower(s) == "%2e"); }

bool is_double_dot(std::string_view s) {
    // The possible spellings run from ".." (2) to "%2e%2e" (6) characters, so longer segments are
    // turned away without a lowercase copy.
    if (s.size() < 2 || s.size() > 6) return false;
    const std::string lower = ascii_lower(s);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// IPv4 number: decimal, octal with a leading 0, hexadecimal with 0x. Saturates far above 2^32
// so that overflow stays an out-of-range value rather than wrapping.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // An empty part, as in "1..2", is not a number, unlike a bare "0x", which counts as zero
    // below.
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        // A lone "0" is too short to get here and is read as decimal. "010" becomes 8, and "08"
        // fails because 8 is not an octal digit.
        radix = 8;
        input.remove_prefix(1);
    }
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : input) {
        int digit = 0;
        if (radix == 16 && is_hex(c)) {
            digit = hex_value(c);
        } else if (radix == 10 && is_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        // Clamping after each digit keeps the next multiplication below 2^45, so uint64_t cannot
        // overflow however long the input is. The cap of 2^40 is above the largest limit
        // parse_ipv4 uses, 2^32, so a clamped value is still rejected there.
        value = std::min<std::uint64_t>(value, 1ULL << 40);
    }
    return value;
}

// Returns at least one piece, even for empty input, which is why callers may use back() unchecked.
// "a..b" yields "a", "" and "b". The pieces are views into the argument, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a domain must be treated as IPv4. Once this returns true there is no way back to
// a domain name: parse_ipv4 either succeeds or the host is invalid.
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    // One trailing dot is ignored, so "1.2.3.4." still counts as numeric. Input with no text at
    // all is not a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts and writes them as four decimal bytes. Each part but the last fills
// one byte from the top, and the last one fills all the bytes that remain.
Result<std::string> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("IPv4 address with too many parts");
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return fail("IPv4 address part is not a number");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("IPv4 address part out of range");
    }
    // With n parts the last one covers 5 - n bytes. "192.168.257" has three parts, so the limit is
    // 2^16 = 65536; 257 fits and the result is 192.168.1.1. The split above gives at least one
    // part and the check allows at most four, so the shift stays between 8 and 32.
    const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("IPv4 address out of range");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

// Takes the text between the brackets and returns the canonical form with brackets. Pieces are
// first stored left to right, then those after "::" are moved to the end.
Result<std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reading past the end yields kEof, so the look-ahead below needs no bounds checks of its own.
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail("IPv6 address starts with a single colon");
        p += 2;
        // compress holds the index just after the zero piece that "::" stands for, so the shift
        // further down knows which pieces to move. "::" thus uses up at least one piece.
        compress = ++piece_index;
    }
    while (at(p) != kEof) {
        if (piece_index == 8) return fail("IPv6 address with too many pieces");
        // The separator after a piece has already been consumed, so a colon at the top of the loop
        // is the second one of "::".
        if (at(p) == ':') {
            if (compress) return fail("IPv6 address compressed twice");
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are taken. A fifth is neither '.', ':' nor the end, so it is
        // reported as an invalid code point.
        while (length < 4 && is_hex(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return fail("IPv4 part of an IPv6 address is empty");
            // The digits were read as hex before the dot showed that they are decimal, so the
            // position goes back and they are read again.
            p -= length;
            // The dotted part fills two pieces, so it may start at index 6 at the latest.
            if (piece_index > 6) return fail("IPv4 part of an IPv6 address comes too late");
            int numbers_seen = 0;
            while (at(p) != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail("IPv4 part of an IPv6 address is malformed");
                    }
                }
                if (!is_digit(at(p))) return fail("IPv4 part of an IPv6 address is malformed");
                while (is_digit(at(p))) {
                    const int number = at(p) - '0';
                    // -1 marks that no digit has been read yet, which tells a first 0 (allowed)
                    // from a digit following a 0 (a leading zero, rejected).
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return fail("IPv4 part of an IPv6 address has a leading zero");
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    // Checking after each digit keeps the value small, so a long run of digits
                    // cannot overflow the int.
                    if (ipv4_piece > 255) return fail("IPv4 part of an IPv6 address out of range");
                    ++p;
                }
                // Two numbers share one 16-bit piece: "1.2" gives 0x01, then 0x01 * 0x100 + 2 =
                // 0x0102. The index moves on after the second and fourth numbers.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return fail("IPv4 part of an IPv6 address is too short");
            // The dotted part has to end the address. Its pieces are already stored, so the
            // generic store at the bottom of the loop must be skipped.
            break;
        }
        if (at(p) == ':') {
            ++p;
            // "1:" ends here with an error, while "1::" goes on, because the next character is the
            // second colon.
            if (at(p) == kEof) return fail("IPv6 address ends with a colon");
        } else if (at(p) != kEof) {
            return fail("IPv6 address with an invalid code point");
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after "::" to the end by swapping them with zeros, last one first. For
        // "::1", compress is 1 and piece_index is 2, so one swap exchanges index 1 with index 7
        // and leaves seven zeros before the 1.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail("IPv6 address too short");
    }
    // Serialize, compressing the first longest run of two or more zero pieces.
    std::optional<std::size_t> best_start;
    // Starting at 1 means a single zero piece is written as "0". The strict comparison below keeps
    // the first of several runs of equal length.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (best_start && *best_start == i) {
            // A piece written earlier has already added its own colon, so one more completes "::".
            // At index 0 nothing has been written and both are needed: 1,0,0,0,0,0,0,2 gives
            // "[1::2]".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = address[i];
        // The do-while makes a zero piece produce "0" instead of nothing; leading zeros are
        // dropped for other values.
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

Result<std::string> parse_opaque_host(std::string_view input) {
    for (const char c : input) {
        if (is_forbidden_host_code_point(c)) return fail("forbidden code point in host");
    }
    return percent_encode(input, EncodeSet::c0_control);
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        // The size test rejects nothing that the bracket test lets through by itself, but it
        // states what the substr below needs: two brackets.
        if (input.back() != ']' || input.size() < 2) return fail("unclosed IPv6 address");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) return parse_opaque_host(input);
    // Decoding comes before the domain conversion so that "%41.com" and "a.com" give the same
    // host. Decoded bytes need not be valid UTF-8, hence the repair here even though the whole
    // input was repaired earlier.
    const std::string domain = repair_utf8(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return ascii;
    // The check has to follow decoding and conversion, since either can bring in a delimiter:
    // "a%2Fb" contains '/' only after decoding.
    for (const char c : *ascii) {
        if (is_forbidden_domain_code_point(c)) return fail("forbidden code point in domain");
    }
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace

// Does not decode first. Whether an existing escape is kept or escaped again depends on whether
// the set contains '%'.
std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands, so malformed escapes such
        // as "%zz" or a final "%4" are not errors. The result may hold any byte value, including
        // NUL.
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Converts each label separately and joins the results with dots. Empty labels are kept, and a
// host that ends up empty is an error.
Result<std::string> domain_to_ascii(std::string_view domain) {
    bool ascii = true;
    for (const char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // An all-ASCII domain is only lowercased: browsers accept such hosts (even with malformed
    // A-labels) and the conformance data pins that behaviour.
    if (ascii) {
        if (domain.empty()) return fail("empty host");
        return ascii_lower(domain);
    }
    // Labels are handled one by one so that the URL Standard's lax options hold for ASCII labels
    // (no hyphen rules, no DNS length limit), which the library would otherwise enforce.
    // The four full stops UTS #46 maps to "." separate labels before that.
    std::string mapped;
    mapped.reserve(domain.size());
    for (std::size_t pos = 0; pos < domain.size();) {
        const std::size_t start = pos;
        // decode_utf8 moves pos past the character it reads, so start and pos mark the bytes to
        // copy when the character is not one of the stops.
        const char32_t cp = decode_utf8(domain, pos);
        if (cp == U'\u3002' || cp == U'\uFF0E' || cp == U'\uFF61') {
            mapped += '.';
        } else {
            mapped.append(domain.substr(start, pos - start));
        }
    }
    std::string out;
    bool first = true;
    for (const std::string_view label : split_dots(mapped)) {
        if (!first) out += '.';
        first = false;
        const bool label_ascii =
            std::all_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string lower = label_ascii ? ascii_lower(label) : std::string(label);
        // Plain ASCII labels skip the library. In a domain that also has non-ASCII text, labels
        // starting with "xn--" do go through it, so a malformed one fails here although an
        // all-ASCII domain would accept it.
        if (label_ascii && !lower.starts_with("xn--")) {
            out += lower;
            continue;
        }
        char* converted = nullptr;
        // Nontransitional processing keeps characters such as the German sharp s distinct instead
        // of mapping them to "ss".
        const int rc = idn2_to_ascii_8z(lower.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
        // The library allocates the result, so it must be released with idn2_free. The owner does
        // this on both return paths and skips the call when the pointer is still null.
        const std::unique_ptr<char, decltype(&idn2_free)> owner(converted, &idn2_free);
        if (rc != IDN2_OK) return fail(std::string("IDNA: ") + idn2_strerror(rc));
        out += converted;
    }
    if (out.empty()) return fail("empty host");
    return out;
}

// Keeps no state between calls: everything the machine remembers is local to run, and the results
// are written straight into the Url passed in.
class UrlParser {
public:
    static bool run(std::string_view raw, const Url* base, Url& url, std::optional<UrlState> state_override);
};

// Reads one byte per turn plus one extra turn with kEof, which lets the current state finish its
// buffer. A state that does --p gives the same character to the next state, even at the end of
// input. With an override, returning false does not mean url is unchanged: in "h:99999" the host
// is stored before the port is rejected.
bool UrlParser::run(std::string_view raw, const Url* base, Url& url, std::optional<UrlState> state_override) {
    std::string input;
    // Surrounding spaces and control characters are trimmed only for a whole URL. With an override
    // they are data and will be encoded. Tabs and line breaks are dropped in both cases.
    if (!state_override) {
        while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
        while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    }
    input.reserve(raw.size());
    for (const char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
    UrlState state = state_override.value_or(UrlState::scheme_start);
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // Positions are signed because p can drop to -1, after a restart or a step back from the first
    // byte, before ++p brings it to 0.
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    // The text after position p. The bounds test matters when p is at the end, where substr would
    // otherwise throw.
    const auto remaining = [&](std::ptrdiff_t p) {
        return p + 1 <= n ? std::string_view(input).substr(static_cast<std::size_t>(p + 1)) : std::string_view();
    };
    // Unlike remaining, this includes the character at p; the drive letter checks need it.
    const auto from = [&](std::ptrdiff_t p) {
        return p <= n ? std::string_view(input).substr(static_cast<std::size_t>(p)) : std::string_view();
    };
    const auto shorten_path = [&] {
        if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_windows_drive_letter(url.path_[0])) return;
        if (!url.path_.empty()) url.path_.pop_back();
    };
    const auto credentials_or_port = [&] {
        return !url.username_.empty() || !url.password_.empty() || url.port_.has_value();
    };

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
        switch (state) {
            case UrlState::scheme_start:
                if (is_alpha(c)) {
                    buffer += to_lower(static_cast<char>(c));
                    state = UrlState::scheme;
                } else if (!state_override) {
                    state = UrlState::no_scheme;
                    --p;
                } else {
                    // With an override there is no relative URL to fall back to, so a scheme that
                    // does not start with a letter is an error.
                    return false;
                }
                break;
            case UrlState::scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += to_lower(static_cast<char>(c));
                } else if (c == ':') {
                    if (state_override) {
                        // Returning true here leaves the URL as it was. A change between special
                        // and non-special schemes is ignored without an error, because host and
                        // path were parsed under the rules of the old kind.
                        if (Url::is_special_scheme(url.scheme_) != Url::is_special_scheme(buffer)) return true;
                        // A file URL has no place for credentials or a port, so switching to
                        // "file" is ignored while either is set. The next line ignores a switch
                        // away from "file" while the host is empty, as other special schemes need
                        // one.
                        if (credentials_or_port() && buffer == "file") return true;
                        if (url.scheme_ == "file" && url.host_ && url.host_->empty()) return true;
                    }
                    url.scheme_ = buffer;
                    if (state_override) {
                        // A port kept so far may be the default of the new scheme: port 443 on
                        // http disappears on a change to https.
                        if (url.port_ && url.port_ == Url::default_port(url.scheme_)) url.port_.reset();
                        return true;
                    }
                    buffer.clear();
                    if (url.scheme_ == "file") {
                        state = UrlState::file;
                    } else if (url.is_special() && base && base->scheme_ == url.scheme_) {
                        state = UrlState::special_relative_or_authority;
                    } else if (url.is_special()) {
                        state = UrlState::special_authority_slashes;
                    } else if (remaining(p).starts_with('/')) {
                        state = UrlState::path_or_authority;
                        // The slash was seen by looking ahead, so it is skipped here and the next
                        // state starts on the character after it.
                        ++p;
                    } else {
                        // No slash after a non-special scheme, as in "mailto:a", makes the rest
                        // one opaque string instead of a list of segments.
                        url.opaque_path_ = std::string();
                        state = UrlState::opaque_path;
                    }
                } else if (!state_override) {
                    buffer.clear();
                    state = UrlState::no_scheme;
                    // What looked like a scheme was not followed by ':', so the input is read
                    // again from its first byte. In "a/b" the 'a' is thereby read again as part of
                    // a relative path.
                    p = -1;
                } else {
                    // An override has to supply the colon too: input that ends after the scheme
                    // name lands here.
                    return false;
                }
                break;
            case UrlState::no_scheme:
                // Relative input needs a base, and a base with an opaque path has no segments to
                // resolve against, so it accepts nothing but a fragment.
                if (!base || (base->opaque_path_ && c != '#')) return false;
                if (base->opaque_path_ && c == '#') {
                    url.scheme_ = base->scheme_;
                    url.opaque_path_ = base->opaque_path_;
                    url.query_ = base->query_;
                    url.fragment_ = std::string();
                    state = UrlState::fragment;
                } else if (base->scheme_ != "file") {
                    state = UrlState::relative;
                    --p;
                } else {
                    state = UrlState::file;
                    --p;
                }
                break;
            case UrlState::special_relative_or_authority:
                if (c == '/' && remaining(p).starts_with('/')) {
                    state = UrlState::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = UrlState::relative;
                    --p;
                }
                break;
            case UrlState::path_or_authority:
                if (c == '/') {
                    state = UrlState::authority;
                } else {
                    state = UrlState::path;
                    --p;
                }
                break;
            case UrlState::relative:
                // base can be dereferenced because the transitions into this state happen only
                // after it was found to be non-null.
                url.scheme_ = base->scheme_;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = UrlState::relative_slash;
                } else {
                    // Everything is copied first and then cut back according to the next
                    // character. Empty input keeps the base's path and query, '?' replaces the
                    // query, and '#' adds a fragment.
                    url.username_ = base->username_;
                    url.password_ = base->password_;
                    url.host_ = base->host_;
                    url.port_ = base->port_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = UrlState::query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = UrlState::fragment;
                    } else if (c != kEof) {
                        // A new path makes the base's query meaningless. Dropping the last segment
                        // turns base path "/a/b" plus "c" into "/a/c".
                        url.query_.reset();
                        shorten_path();
                        state = UrlState::path;
                        --p;
                    }
                }
                break;
            case UrlState::relative_slash:
                if (url.is_special() && (c == '/' || c == '\\')) {
                    state = UrlState::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = UrlState::authority;
                } else {
                    // A single leading slash keeps the base's host and credentials but not its
                    // path, which starts out empty.
                    url.username_ = base->username_;
                    url.password_ = base->password_;
                    url.host_ = base->host_;
                    url.port_ = base->port_;
                    state = UrlState::path;
                    --p;
                }
                break;
            case UrlState::special_authority_slashes:
                if (c == '/' && remaining(p).starts_with('/')) {
                    ++p;
                } else {
                    --p;
                }
                state = UrlState::special_authority_ignore_slashes;
                break;
            case UrlState::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = UrlState::authority;
                    --p;
                }
                break;
            case UrlState::authority:
                if (c == '@') {
                    // An earlier '@' turned out to belong to the credentials, so it is put back in
                    // escaped form. "a@b@h" gives username "a%40b"; the added '%' survives because
                    // the userinfo set does not contain it.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (const char b : buffer) {
                        // Only the first colon separates name from password. Later ones are
                        // encoded, so "u:p:q@h" gives password "p%3Aq".
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password_ : url.username_,
                                       static_cast<unsigned char>(b), EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return false;
                    // The buffered text was the host, not credentials. Going back by its length
                    // plus one makes the loop's ++p land on its first byte, so the host state
                    // reads it again.
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = UrlState::host;
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case UrlState::host:
            case UrlState::hostname:
                // File hosts have their own rules for drive letters and localhost, so an override
                // is sent to that state with the same character.
                if (state_override && url.scheme_ == "file") {
                    --p;
                    state = UrlState::file_host;
                } else if (c == ':' && !inside_brackets) {
                    // A port with no host before it is an error for every scheme.
                    if (buffer.empty()) return false;
                    // The hostname override changes the name alone, so input that carries a port
                    // is refused before anything is stored.
                    if (state_override == UrlState::hostname) return false;
                    auto host = parse_host(buffer, !url.is_special());
                    if (!host) return false;
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = UrlState::port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                    --p;
                    if (url.is_special() && buffer.empty()) return false;
                    // Emptying the host while credentials or a port remain is ignored, since those
                    // cannot be written without a host.
                    if (state_override && buffer.empty() && credentials_or_port()) return true;
                    auto host = parse_host(buffer, !url.is_special());
                    if (!host) return false;
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = UrlState::path_start;
                    if (state_override) return true;
                } else {
                    // Colons inside an IPv6 literal must not end the host, so in "[::1]:80" only
                    // the last one starts the port.
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer += static_cast<char>(c);
                }
                break;
            case UrlState::port:
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\') ||
                           state_override) {
                    if (!buffer.empty()) {
                        unsigned long value = 0;
                        for (const char d : buffer) {
                            value = value * 10 + static_cast<unsigned long>(d - '0');
                            // Testing after each digit stops long input before the value can
                            // overflow.
                            if (value > 65535) return false;
                        }
                        const auto port = static_cast<std::uint16_t>(value);
                        if (Url::default_port(url.scheme_) == port) {
                            url.port_.reset();
                        } else {
                            url.port_ = port;
                        }
                        buffer.clear();
                        if (state_override) return true;
                    }
                    if (state_override) return false;
                    state = UrlState::path_start;
                    --p;
                } else {
                    return false;
                }
                break;
            case UrlState::file:
                url.scheme_ = "file";
                url.host_ = std::string();
                if (c == '/' || c == '\\') {
                    state = UrlState::file_slash;
                } else if (base && base->scheme_ == "file") {
                    url.host_ = base->host_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = UrlState::query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = UrlState::fragment;
                    } else if (c != kEof) {
                        url.query_.reset();
                        // Input that starts with a drive letter is absolute, so the base's path is
                        // dropped entirely instead of losing just its last segment.
                        if (!starts_with_windows_drive_letter(from(p))) {
                            shorten_path();
                        } else {
                            url.path_.clear();
                        }
                        state = UrlState::path;
                        --p;
                    }
                } else {
                    state = UrlState::path;
                    --p;
                }
                break;
            case UrlState::file_slash:
                if (c == '/' || c == '\\') {
                    state = UrlState::file_host;
                } else {
                    if (base && base->scheme_ == "file") {
                        url.host_ = base->host_;
                        if (!starts_with_windows_drive_letter(from(p)) && !base->path_.empty() &&
                            is_normalized_windows_drive_letter(base->path_[0])) {
                            url.path_.push_back(base->path_[0]);
                        }
                    }
                    state = UrlState::path;
                    --p;
                }
                break;
            case UrlState::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (!state_override && is_windows_drive_letter(buffer)) {
                        state = UrlState::path;
                    } else if (buffer.empty()) {
                        url.host_ = std::string();
                        if (state_override) return true;
                        state = UrlState::path_start;
                    } else {
                        auto host = parse_host(buffer, !url.is_special());
                        if (!host) return false;
                        // "localhost" is stored as an empty host, so both spellings of a local
                        // file URL compare and print alike.
                        if (*host == "localhost") host->clear();
                        url.host_ = std::move(*host);
                        if (state_override) return true;
                        buffer.clear();
                        state = UrlState::path_start;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case UrlState::path_start:
                if (url.is_special()) {
                    state = UrlState::path;
                    if (c != '/' && c != '\\') --p;
                } else if (!state_override && c == '?') {
                    url.query_ = std::string();
                    state = UrlState::query;
                } else if (!state_override && c == '#') {
                    url.fragment_ = std::string();
                    state = UrlState::fragment;
                } else if (c != kEof) {
                    state = UrlState::path;
                    if (c != '/') --p;
                } else if (state_override && !url.host_) {
                    // Without a host, an override with empty input leaves one empty segment, which
                    // pathname() writes as "/".
                    url.path_.emplace_back();
                }
                break;
            case UrlState::path: {
                const bool slash = c == '/' || (url.is_special() && c == '\\');
                // With an override '?' and '#' do not end the path; they are encoded into the
                // segment as %3F and %23.
                if (c == kEof || slash || (!state_override && (c == '?' || c == '#'))) {
                    if (is_double_dot(buffer)) {
                        shorten_path();
                        // When the dots end the path, an empty segment keeps the trailing slash:
                        // "/a/b/.." gives "/a/". If a slash follows, the next segment takes that
                        // place. The single dot below works the same way.
                        if (!slash) url.path_.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path_.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment can be a drive, and '|' is still there to be
                        // recognized because the path set does not encode it.
                        if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        url.path_.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query_ = std::string();
                        state = UrlState::query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = UrlState::fragment;
                    }
                } else {
                    // Bytes are encoded as they enter the buffer, so the dot and drive checks
                    // above see encoded text.
                    append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::path);
                }
                break;
            }
            case UrlState::opaque_path:
                if (c == '?') {
                    url.query_ = std::string();
                    state = UrlState::query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = UrlState::fragment;
                } else if (c == ' ') {
                    // A space is encoded only directly before '?' or '#'. If the query and
                    // fragment were later removed, it would otherwise be the last character and be
                    // trimmed on the next parse.
                    const std::string_view rest = remaining(p);
                    if (rest.starts_with('?') || rest.starts_with('#')) {
                        *url.opaque_path_ += "%20";
                    } else {
                        *url.opaque_path_ += ' ';
                    }
                } else if (c != kEof) {
                    append_encoded(*url.opaque_path_, static_cast<unsigned char>(c), EncodeSet::c0_control);
                }
                break;
            case UrlState::query:
                if ((!state_override && c == '#') || c == kEof) {
                    // The set depends on the scheme: special schemes also encode the apostrophe.
                    const EncodeSet set = url.is_special() ? EncodeSet::special_query : EncodeSet::query;
                    // Needed for an override on a URL that had no query. Encoded bytes are
                    // appended, so text already in the query stays in front.
                    if (!url.query_) url.query_ = std::string();
                    for (const char b : buffer) append_encoded(*url.query_, static_cast<unsigned char>(b), set);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = UrlState::fragment;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case UrlState::fragment:
                if (c != kEof) {
                    if (!url.fragment_) url.fragment_ = std::string();
                    append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::fragment);
                }
                break;
        }
        // Tested after the switch so that the state has handled kEof. If it stepped back with --p,
        // the loop runs once more for the state it chose.
        if (p >= n) break;
    }
    return true;
}

// The base may be null and is only read during the call. A failed parse discards the partly filled
// Url, so the caller gets either a complete one or an error.
Result<Url> Url::parse(std::string_view input, const Url* base) {
    Url url;
    const std::string text = repair_utf8(input);
    if (!UrlParser::run(text, base, url, std::nullopt)) return fail("invalid URL");
    return url;
}

// Path, query and fragment input is appended to what the object holds, so a caller that wants to
// replace them must clear those members first. No base is passed, so states that read from one are
// not valid starting points.
bool Url::parse_with_override(std::string_view input, UrlState state_override) {
    return UrlParser::run(repair_utf8(input), nullptr, *this, state_override);
}

// Replaces the whole value without checking that the URL has a host. ':' and '@' are escaped so
// they cannot be taken for separators in href(); '%' is kept.
void Url::set_username(std::string_view value) { username_ = percent_encode(value, EncodeSet::userinfo); }
void Url::set_password(std::string_view value) { password_ = percent_encode(value, EncodeSet::userinfo); }

// Compares exactly and expects lowercase, which the parser ensures by lowering each scheme
// character.
bool Url::is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> Url::default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // "file" ends here too: it is special but has no default port.
    return std::nullopt;
}

// Includes the port when one is stored. An unset host and an empty host without a port both give
// an empty string; href() checks host_ itself to tell them apart.
std::string Url::host() const {
    if (!host_) return "";
    if (!port_) return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
    if (opaque_path_) return *opaque_path_;
    std::string out;
    // Each segment brings its own leading slash, so the segments "a" and "" give "/a/", and an
    // empty list gives an empty string.
    for (const std::string& segment : path_) {
        out += '/';
        out += segment;
    }
    return out;
}

// Hides the difference between an unset and an empty query, whereas href() keeps the lone "?".
// hash() does the same for the fragment.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            // The colon is written only with a password, and a password without a username gives
            // ":pw@".
            if (!password_.empty()) out += ":" + password_;
            out += '@';
        }
        out += host();
    } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
        // Without a host, a path whose first segment is empty would start with "//" and be read
        // back as an authority. Segments "" and "b" under scheme "a" give "a:/.//b", which parses
        // back to the same segments.
        out += "/.";
    }
    out += pathname();
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// Returns the text "null" for schemes that have no scheme-and-host origin, including file.
std::string Url::origin() const {
    if (scheme_ == "blob") {
        auto inner = Url::parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return "null";
    }
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
        return scheme_ + "://" + host();
    }
    return "null";
}

}  // namespace cvn::base
