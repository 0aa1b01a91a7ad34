/*
 * Matches a whole text against a shell-style pattern of *, ?, bracket expressions and backslash
 * escapes. Both are decoded to code points first, so ? and a bracket take one character however
 * many bytes it has. glob_match walks the two together and leaves each [ to match_bracket; on a
 * mismatch it returns to the last * and lets that take one character more. A slash is an ordinary
 * character here, so * and ? match it too.
 */
#include "base/glob.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace cvn::base {

namespace {

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out += decode_utf8(text, pos);
    return out;
}

// ASCII only: a letter such as é is in none of these classes.
bool in_class(std::u32string_view name, char32_t c) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7F;
    if (name == U"alpha") return upper || lower;
    if (name == U"digit") return digit;
    if (name == U"alnum") return upper || lower || digit;
    if (name == U"upper") return upper;
    if (name == U"lower") return lower;
    if (name == U"space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == U"blank") return c == ' ' || c == '\t';
    if (name == U"punct") return graph && !upper && !lower && !digit;
    if (name == U"xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (name == U"cntrl") return c < 0x20 || c == 0x7F;
    if (name == U"print") return graph || c == ' ';
    if (name == U"graph") return graph;
    return false;
}

bool is_class_name(std::u32string_view name) {
    for (const auto* known : {U"alpha", U"digit", U"alnum", U"upper", U"lower", U"space", U"blank", U"punct", U"xdigit",
                              U"cntrl", U"print", U"graph"}) {
        if (name == known) return true;
    }
    return false;
}

// Matches the bracket expression starting just after '[' at `p`. Returns the index after the
// closing ']' and whether `c` is in the set, or nothing when the bracket is not closed (then
// '[' stands for itself, as fnmatch has it).
std::optional<std::pair<std::size_t, bool>> match_bracket(std::u32string_view pattern, std::size_t p, char32_t c) {
    bool negate = false;
    if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
        negate = true;
        ++p;
    }
    bool matched = false;
    // A ] in first place, also after ! or ^, is a member and not the end: []a] matches ] or a.
    bool first = true;
    for (;;) {
        if (p >= pattern.size()) return std::nullopt;
        char32_t low = pattern[p];
        if (low == ']' && !first) return std::pair{p + 1, matched != negate};
        first = false;
        if (low == '[' && p + 1 < pattern.size() && pattern[p + 1] == ':') {
            const std::size_t end = pattern.find(U":]", p + 2);
            // An unknown name makes the [ a plain member, and the set then ends at the first ]:
            // [[:foo:]] matches the text f].
            if (end != std::u32string_view::npos && is_class_name(pattern.substr(p + 2, end - p - 2))) {
                matched = matched || in_class(pattern.substr(p + 2, end - p - 2), c);
                p = end + 2;
                continue;
            }
        }
        if (low == '\\') {
            if (++p >= pattern.size()) return std::nullopt;
            low = pattern[p];
        }
        ++p;
        char32_t high = low;
        // A - just before the closing ] is a plain member, so [a-] matches a or -. In [a-c] `high`
        // becomes c; a reversed range such as [c-a] holds nothing.
        if (p + 1 < pattern.size() && pattern[p] == '-' && pattern[p + 1] != ']') {
            std::size_t q = p + 1;
            if (pattern[q] == '\\') {
                if (++q >= pattern.size()) return std::nullopt;
            }
            high = pattern[q];
            p = q + 1;
        }
        // The scan goes on after a match, since the caller still needs the index after the closing
        // ].
        matched = matched || (c >= low && c <= high);
    }
}

}  // namespace

bool glob_match(std::string_view pattern_utf8, std::string_view text_utf8) {
    const std::u32string pattern = decode(pattern_utf8);
    const std::u32string text = decode(text_utf8);
    std::size_t p = 0;
    std::size_t t = 0;
    // Only '*' varies in length, so remembering the last star is enough for backtracking.
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    // Runs while either side has something left: at the end of the text, remaining stars can still
    // match nothing, and other leftovers fail.
    while (t < text.size() || p < pattern.size()) {
        if (p < pattern.size()) {
            const char32_t pc = pattern[p];
            if (pc == '*') {
                // The star takes nothing at first, so a* matches a; `star_p` is where the pattern
                // resumes on each retry.
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (t < text.size()) {
                std::optional<std::size_t> next;
                if (pc == '?') {
                    next = p + 1;
                } else if (pc == '[') {
                    if (const auto bracket = match_bracket(pattern, p + 1, text[t])) {
                        if (bracket->second) next = bracket->first;
                    } else if (text[t] == '[') {
                        next = p + 1;
                    }
                } else if (pc == '\\') {
                    // A backslash that ends the pattern matches no character, not even a
                    // backslash.
                    if (p + 1 < pattern.size() && pattern[p + 1] == text[t]) next = p + 2;
                } else if (pc == text[t]) {
                    next = p + 1;
                }
                if (next) {
                    p = *next;
                    ++t;
                    continue;
                }
            }
        }
        // Reached on a mismatch or when one side has run out. With *ab on aab, the star takes
        // nothing, a matches and b fails on the second a; the star then takes one a, and ab
        // matches from index 1. Once the star has taken the whole text, nothing is left to try.
        if (star_p && star_t < text.size()) {
            p = *star_p;
            t = ++star_t;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace cvn::base
