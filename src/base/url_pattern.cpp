/*
 * Compiles URL patterns into eight regular expressions, one per URL component, and matches URLs
 * against them. ConstructorStringParser first cuts a constructor string into components;
 * process_init merges them with an optional base URL, and compile_component takes each one through
 * tokenize, PatternParser, generate_regexp and PCRE2. Literal text is canonicalised by running the
 * URL parser on scratch URLs, so that pattern and input meet in the same form. The order protocol,
 * username, password, hostname, port, pathname, search, hash is shared by create, match and the
 * exec overloads. Syntax failures travel as PatternError until guarded turns them into a Result.
 */
#include "base/url_pattern.h"

// PCRE2 requires the code unit width before its header is included; 8 maps the unsuffixed function
// names to the 8-bit library, which takes UTF-8 as it is.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <functional>

#include "base/utf8.h"

namespace cvn::base {

// PCRE2 in UTF mode, with \u escapes, "[^]" as any character, "$" only at the very end and unset back references
// matching empty, comes closest to ECMAScript's "u" mode among the engines at hand.
struct UrlPattern::Regex {
    // Owned by this object and freed in the destructor. Copying is deleted because two owners
    // would free the same code twice; compile_regex hands the object out through a shared_ptr
    // instead.
    pcre2_code* code = nullptr;
    Regex() = default;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex() { pcre2_code_free(code); }
};

namespace {

// The algorithms below are written as the standard writes them, where any step may throw a
// TypeError. Inside this file a failure unwinds as PatternError; every public entry point
// catches it and returns it as a value.
struct PatternError {
    std::string message;
};

[[noreturn]] void type_error(std::string message) { throw PatternError{std::move(message)}; }

// Patterns are tokenized as code points, so token positions count characters and not bytes. The
// loop has no step of its own: decode_utf8 moves `pos` forward.
std::u32string to_u32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out += decode_utf8(text, pos);
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) append_utf8(out, cp);
    return out;
}

// PCRE2 accepts more than ECMAScript's "u" mode. Reject the Perl-only forms a pattern could
// reach (recursion, atomic groups, possessive quantifiers, letter escapes ECMAScript lacks), so a
// pattern means here what it means in a browser.
bool is_ecmascript_compatible(std::string_view source) {
    bool in_class = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\') {
            // Steps onto the escaped character, so the `continue` below skips both. That is why
            // "\++" passes (an escaped plus, then a quantifier) while "a++" is refused. A lone
            // backslash at the end has nothing to escape.
            if (++i >= source.size()) return false;
            const char e = source[i];
            const bool letter = (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
            // Only letters are checked against the list; escaped digits and punctuation go through
            // to PCRE2.
            if (letter && std::string_view("dDwWsSbBfnrtvcxupPk").find(e) == std::string_view::npos) return false;
            // Word-boundary negation and named back references have no meaning inside a class.
            if (in_class && (e == 'B' || e == 'k')) return false;
            continue;
        }
        if (in_class) {
            if (c == ']') in_class = false;
            continue;
        }
        if (c == '[') {
            in_class = true;
            if (i + 1 < source.size() && source[i + 1] == ']') ++i;  // "[]" is the empty class
            continue;
        }
        if (c == '(' && i + 1 < source.size() && source[i + 1] == '?') {
            // Allow list of what may follow "(?": non-capturing groups, lookahead, lookbehind and
            // named groups. An atomic group "(?>" or an inline option such as "(?i)" is therefore
            // refused.
            const std::string_view rest = source.substr(i + 2);
            if (!(rest.starts_with(':') || rest.starts_with('=') || rest.starts_with('!') || rest.starts_with("<=") ||
                  rest.starts_with("<!") || rest.starts_with('<'))) {
                return false;
            }
            continue;
        }
        // A plus right after another quantifier is the possessive form, as in "a*+" or "a{2}+".
        const bool quantifier_end = c == '*' || c == '+' || c == '?' || c == '}';
        if (quantifier_end && i + 1 < source.size() && source[i + 1] == '+') return false;
    }
    return true;
}

// Throws PatternError on a bad expression, so it may only run below guarded. The compile context
// is freed before the result is checked, so the throw for a failed compile does not leak it.
std::shared_ptr<const UrlPattern::Regex> compile_regex(const std::string& source, bool ignore_case) {
    if (!is_ecmascript_compatible(source)) type_error("invalid regular expression");
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
    // PCRE2_ALLOW_EMPTY_CLASS is needed by the generated code too: with an empty delimiter
    // segment_wildcard_regexp yields "[^]+?", which without this option would read "]" as a class
    // member and never close. "\C" is barred because it matches a single byte and could split a
    // UTF-8 character.
    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_ALLOW_EMPTY_CLASS | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) options |= PCRE2_CASELESS;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error_code,
                                     &error_offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(error_code, text, sizeof text);
        type_error("invalid regular expression: " + std::string(reinterpret_cast<const char*>(text)));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // an optimisation only; matching works without it
    auto regex = std::make_shared<UrlPattern::Regex>();
    regex->code = code;
    return regex;
}

// Runs a compiled expression; returns the groups (null for unset ones), or nothing on no match.
std::optional<std::vector<std::optional<std::string>>> run_regex(const UrlPattern::Regex& regex,
                                                                 std::string_view subject) {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(regex.code, nullptr);
    const int rc =
        pcre2_match(regex.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    std::optional<std::vector<std::optional<std::string>>> result;
    // pcre2_match returns a negative code both for no match and for errors such as an exceeded
    // match limit, so either one counts as no match here.
    if (rc > 0) {
        std::uint32_t count = 0;
        pcre2_pattern_info(regex.code, PCRE2_INFO_CAPTURECOUNT, &count);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        result.emplace();
        // Group 0 is the whole match and is skipped. `rc` is one more than the highest group that
        // was set, so later groups get a null entry instead of being left out. With two groups of
        // which only the first took part, `rc` is 2 and the result is {text, null}. The entries
        // must stay aligned with Component::group_names.
        for (std::uint32_t i = 1; i <= count; ++i) {
            if (static_cast<int>(i) >= rc || ovector[2 * i] == PCRE2_UNSET) {
                result->emplace_back();
            } else {
                result->emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
            }
        }
    }
    pcre2_match_data_free(data);
    return result;
}

// Tests one code point against a character class by compiling and running a small expression. The
// expression is compiled on each call, which is why the caller deals with ASCII first. A compile
// failure counts as not in the class.
bool matches_category(char32_t cp, const char* source) {
    std::string subject;
    append_utf8(subject, cp);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                     &error_code, &error_offset, nullptr);
    if (!code) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return rc > 0;
}

// ID_Start and ID_Continue from PCRE2's Unicode tables (general categories plus the
// Other_ID_Start and Other_ID_Continue additions).
bool is_valid_name_code_point(char32_t cp, bool first) {
    if (cp < 0x80) {
        const bool alpha = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
        if (alpha || cp == '$' || cp == '_') return true;
        return !first && cp >= '0' && cp <= '9';
    }
    if (cp == 0x2E2F) return false;  // Lm, but pattern syntax
    static constexpr const char* kIdStart = "^[\\p{L}\\p{Nl}\\x{1885}\\x{1886}\\x{2118}\\x{212E}\\x{309B}\\x{309C}]$";
    // Later code points may also be combining marks, decimal digits, connector punctuation or the
    // joiners U+200C and U+200D.
    static constexpr const char* kIdContinue =
        "^[\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{Nd}\\p{Pc}\\x{1885}\\x{1886}\\x{2118}\\x{212E}\\x{309B}\\x{309C}"
        "\\x{B7}\\x{387}\\x{1369}-\\x{1371}\\x{19DA}\\x{200C}\\x{200D}]$";
    return matches_category(cp, first ? kIdStart : kIdContinue);
}

// ---- tokenizer ------------------------------------------------------------------------------

enum class TokenType {
    open,
    close,
    regexp,
    name,
    character,
    escaped_char,
    other_modifier,
    asterisk,
    end,
    invalid_char
};

// `index` is the token's start in the input, counted in code points and including any leading ":",
// "(" or backslash. `value` leaves those characters out. ConstructorStringParser cuts the input by
// `index`, so an escape stays whole.
struct Token {
    TokenType type;
    std::size_t index;
    std::string value;
};

enum class Policy { strict, lenient };

// Splits a pattern into tokens, and always closes the list with an `end` token that the parsers
// use as their stop mark. `index` is where the current token starts and `next_index` is the read
// position; the helpers below move both.
std::vector<Token> tokenize(const std::u32string& input, Policy policy) {
    std::vector<Token> tokens;
    std::size_t index = 0;
    std::size_t next_index = 0;
    char32_t code_point = 0;
    const auto get_next = [&] { code_point = input[next_index++]; };
    const auto seek_and_get_next = [&](std::size_t at) {
        next_index = at;
        get_next();
    };
    const auto add_token = [&](TokenType type, std::size_t next_position, std::size_t value_position,
                               std::size_t value_length) {
        // The token is stored with the old `index`, its own start, before `index` moves on to the
        // next token.
        tokens.push_back({type, index, to_utf8(std::u32string_view(input).substr(value_position, value_length))});
        index = next_position;
    };
    const auto add_default_length = [&](TokenType type, std::size_t next_position, std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    };
    const auto add_default = [&](TokenType type) { add_default_length(type, next_index, index); };
    // Does not return in strict mode. In lenient mode it emits the text from the token's start to
    // `next_position` and scanning resumes there, so callers must leave the current token at once
    // with `break` or `continue`.
    const auto error = [&](std::size_t next_position, std::size_t value_position) {
        if (policy == Policy::strict) type_error("invalid pattern syntax");
        add_default_length(TokenType::invalid_char, next_position, value_position);
    };

    while (index < input.size()) {
        seek_and_get_next(index);
        if (code_point == '*') {
            add_default(TokenType::asterisk);
        } else if (code_point == '+' || code_point == '?') {
            add_default(TokenType::other_modifier);
        } else if (code_point == '\\') {
            // Nothing follows the backslash, so reading on would run past the input.
            if (index == input.size() - 1) {
                error(next_index, index);
                continue;
            }
            const std::size_t escaped_index = next_index;
            get_next();
            add_token(TokenType::escaped_char, next_index, escaped_index, next_index - escaped_index);
        } else if (code_point == '{') {
            add_default(TokenType::open);
        } else if (code_point == '}') {
            add_default(TokenType::close);
        } else if (code_point == ':') {
            std::size_t name_position = next_index;
            const std::size_t name_start = name_position;
            // Takes the longest run of name characters, so in ":idx" the name is "idx", never "id"
            // followed by text. To end a name early the pattern uses braces, as in "{:id}x".
            while (name_position < input.size()) {
                seek_and_get_next(name_position);
                if (!is_valid_name_code_point(code_point, name_position == name_start)) break;
                name_position = next_index;
            }
            if (name_position <= name_start) {
                error(name_start, index);
                continue;
            }
            add_token(TokenType::name, name_position, name_start, name_position - name_start);
        } else if (code_point == '(') {
            int depth = 1;
            std::size_t regexp_position = next_index;
            const std::size_t regexp_start = regexp_position;
            bool failed = false;
            // Looks for the matching ")" by counting depth. The scan does not know character
            // classes, so a parenthesis within [...] must be escaped to be taken as text.
            while (regexp_position < input.size()) {
                seek_and_get_next(regexp_position);
                if (code_point >= 0x80) {
                    error(regexp_start, index);
                    failed = true;
                    break;
                }
                // The outer parentheses become the capture group, so their content may not itself
                // begin with the "?" of a special group.
                if (regexp_position == regexp_start && code_point == '?') {
                    error(regexp_start, index);
                    failed = true;
                    break;
                }
                if (code_point == '\\') {
                    if (regexp_position == input.size() - 1) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    get_next();
                    if (code_point >= 0x80) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    // The escaped character was consumed together with its backslash, so an
                    // escaped parenthesis does not change the depth.
                    regexp_position = next_index;
                    continue;
                }
                if (code_point == ')') {
                    if (--depth == 0) {
                        regexp_position = next_index;
                        break;
                    }
                } else if (code_point == '(') {
                    ++depth;
                    // Guards the look-ahead below, which would read beyond the input if "(" were
                    // the last character.
                    if (regexp_position == input.size() - 1) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    const std::size_t temporary = next_index;
                    get_next();
                    // A plain nested "(" would open a further capture group, and run_regex results
                    // are paired with names by position. Only groups starting with "(?" may be
                    // nested.
                    if (code_point != '?') {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    // Puts the peeked character back, so the loop reads it in its normal turn.
                    next_index = temporary;
                }
                regexp_position = next_index;
            }
            if (failed) continue;
            if (depth != 0) {
                error(regexp_start, index);
                continue;
            }
            // `regexp_position` is just past the closing ")", which the extra 1 removes. For
            // "(ab)" at index 0 the start is 1 and the position 4, giving length 2.
            const std::size_t length = regexp_position - regexp_start - 1;
            if (length == 0) {
                error(regexp_start, index);
                continue;
            }
            add_token(TokenType::regexp, regexp_position, regexp_start, length);
        } else {
            add_default(TokenType::character);
        }
    }
    add_token(TokenType::end, index, index, 0);
    return tokens;
}

// ---- pattern parser -------------------------------------------------------------------------

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
// How often a part may occur: "?" is optional, "*" is zero_or_more and "+" is one_or_more.
enum class Modifier { none, optional, zero_or_more, one_or_more };

// One piece of a parsed pattern. For fixed_text only `value` and `modifier` are used, and the name
// is empty. For the two wildcards `value` is empty, since the type says it all. `prefix` and
// `suffix` are encoded literal text that is repeated or left out together with the group.
struct Part {
    PartType type;
    std::string value;
    Modifier modifier;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// `delimiter` is what a segment wildcard may not cross. `prefix` is the character that, right
// before a group, is taken into it; in a pathname this lets "/a/:b?" match "/a" too, as the slash
// goes away with the group.
struct Options {
    std::string delimiter;
    std::string prefix;
    bool ignore_case = false;
};

const Options kDefaultOptions{"", "", false};
const Options kHostnameOptions{".", "", false};
const Options kPathnameOptions{"/", "/", false};

using Encoder = std::function<std::string(const std::string&)>;

// Works on bytes, which is fine for UTF-8, as the special characters are ASCII and do not occur
// inside a multi-byte sequence.
std::string escape_regexp_string(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Makes literal text read back as itself by the pattern tokenizer. It is used on text taken from a
// base URL as well as when a pattern string is written out.
std::string escape_pattern_string(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// One or more characters other than the delimiter, as few as possible. For "/" it gives "[^\/]+?",
// and for an empty delimiter "[^]+?", which accepts any character. PatternParser compares
// expressions with this exact text, so both must use the same function.
std::string segment_wildcard_regexp(const Options& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

const char* modifier_string(Modifier modifier) {
    switch (modifier) {
        case Modifier::optional:
            return "?";
        case Modifier::zero_or_more:
            return "*";
        case Modifier::one_or_more:
            return "+";
        case Modifier::none:
            break;
    }
    return "";
}

// Turns the tokens of one component into a list of parts. Literal characters collect in `pending_`
// and become a fixed_text part once something else follows. The constructor tokenizes strictly, so
// creating the object can already throw, and parse is to be called once because it moves the
// result out.
class PatternParser {
public:
    PatternParser(const std::string& input, const Options& options, Encoder encoder)
        : tokens_(tokenize(to_u32(input), Policy::strict)),
          encoder_(std::move(encoder)),
          segment_wildcard_(segment_wildcard_regexp(options)),
          options_(options) {}

    std::vector<Part> parse() {
        // Each round handles one construct: a character that may be a group's prefix, a group, an
        // escaped character, braces, or the end. The order of attempts matters, since the
        // character must be read before it is known whether a group follows.
        while (index_ < tokens_.size()) {
            const Token* char_token = try_consume(TokenType::character);
            const Token* name_token = try_consume(TokenType::name);
            const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::string prefix = char_token ? char_token->value : std::string();
                // Only the option's own prefix character stays with the group; another character
                // is ordinary text. With the pathname options "/a/:b" gives the text "/a" and a
                // group with prefix "/". With the hostname options "a.:b" gives the text "a." and
                // a group with no prefix.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_ += prefix;
                    prefix.clear();
                }
                flush_pending();
                const Token* modifier = try_consume_modifier();
                add_part(prefix, name_token, regexp_or_wildcard, "", modifier);
                continue;
            }
            const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            // Inside braces the text before and after the group becomes its prefix and suffix,
            // whatever the characters are, and the modifier after "}" covers the whole. Braces do
            // not nest: an inner "{" makes consume_required throw.
            if (try_consume(TokenType::open)) {
                const std::string prefix = consume_text();
                const Token* inner_name = try_consume(TokenType::name);
                const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
                const std::string suffix = consume_text();
                consume_required(TokenType::close);
                const Token* modifier = try_consume_modifier();
                add_part(prefix, inner_name, inner_regexp, suffix, modifier);
                continue;
            }
            // Reached at the end of the pattern or at a token that cannot start a construct, such
            // as a stray "}" or the "+" in "a+"; consume_required rejects the latter. Consuming
            // `end` also moves `index_` past the list, which stops the loop.
            flush_pending();
            consume_required(TokenType::end);
        }
        return std::move(parts_);
    }

private:
    // Advances only on success, so a failed attempt costs nothing and the next type can be tried.
    // The pointers stay valid because `tokens_` is not changed after construction.
    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }
    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::other_modifier);
        return token ? token : try_consume(TokenType::asterisk);
    }
    // An asterisk is a wildcard only when neither a name nor an expression came before it;
    // otherwise it is left for try_consume_modifier. So "*" alone is a group, ":a*" is a repeated
    // name, and "**" is a wildcard with a modifier.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::regexp);
        if (!name_token && !token) token = try_consume(TokenType::asterisk);
        return token;
    }
    void consume_required(TokenType type) {
        if (!try_consume(type)) type_error("invalid pattern syntax");
    }
    std::string consume_text() {
        std::string out;
        for (;;) {
            const Token* token = try_consume(TokenType::character);
            if (!token) token = try_consume(TokenType::escaped_char);
            if (!token) return out;
            out += token->value;
        }
    }
    // Sends the collected run to the encoder in one call, because text such as "/a/.." means
    // something only as a whole. It must run before another part is pushed, or the literal text
    // would end up behind it.
    void flush_pending() {
        if (pending_.empty()) return;
        std::string encoded = encoder_(pending_);
        pending_.clear();
        parts_.push_back({PartType::fixed_text, std::move(encoded), Modifier::none, "", "", ""});
    }
    void add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                  const std::string& suffix, const Token* modifier_token) {
        Modifier modifier = Modifier::none;
        if (modifier_token) {
            if (modifier_token->value == "?") modifier = Modifier::optional;
            if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
            if (modifier_token->value == "+") modifier = Modifier::one_or_more;
        }
        // Braces around plain text without a modifier add nothing, so "a{b}c" becomes the single
        // text "abc". The suffix is empty here, as consume_text had already taken the whole text
        // as the prefix.
        if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
            pending_ += prefix;
            return;
        }
        flush_pending();
        if (!name_token && !regexp_or_wildcard) {
            // An empty group with a modifier, such as "{}?", matches nothing and is dropped.
            if (prefix.empty()) return;
            parts_.push_back({PartType::fixed_text, encoder_(prefix), modifier, "", "", ""});
            return;
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) {
            regexp_value = segment_wildcard_;
        } else if (regexp_or_wildcard->type == TokenType::asterisk) {
            regexp_value = ".*";
        } else {
            regexp_value = regexp_or_wildcard->value;
        }
        PartType type = PartType::regexp;
        // An expression written out by hand that equals a wildcard's own is stored as that
        // wildcard. ":a(.*)" thus becomes a full_wildcard named "a", and such a part does not
        // count as a custom expression in has_regexp_groups.
        if (regexp_value == segment_wildcard_) {
            type = PartType::segment_wildcard;
            regexp_value.clear();
        } else if (regexp_value == ".*") {
            type = PartType::full_wildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            name = std::to_string(next_numeric_name_++);
        }
        // Fixed text has an empty name and so never equals the name looked for.
        for (const Part& part : parts_) {
            if (part.name == name) type_error("duplicate group name in pattern");
        }
        parts_.push_back({type, regexp_value, modifier, name, encoder_(prefix), encoder_(suffix)});
    }

    std::vector<Token> tokens_;
    Encoder encoder_;
    std::string segment_wildcard_;
    Options options_;
    std::vector<Part> parts_;
    std::string pending_;
    std::size_t index_ = 0;
    std::size_t next_numeric_name_ = 0;
};

// Builds the anchored expression and the list of names. Each group adds one name and writes one
// capturing "(" of its own in the same order, which is what lets match pair them; helper groups
// use "(?:". As a pathname, "/foo/:bar?" becomes "^\/foo(?:\/([^\/]+?))?$".
std::pair<std::string, std::vector<std::string>> generate_regexp(const std::vector<Part>& parts,
                                                                 const Options& options) {
    std::string result = "^";
    std::vector<std::string> names;
    for (const Part& part : parts) {
        if (part.type == PartType::fixed_text) {
            if (part.modifier == Modifier::none) {
                result += escape_regexp_string(part.value);
            } else {
                result += "(?:" + escape_regexp_string(part.value) + ")" + modifier_string(part.modifier);
            }
            continue;
        }
        names.push_back(part.name);
        std::string value = part.value;
        if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
        if (part.type == PartType::full_wildcard) value = ".*";
        const bool simple = part.modifier == Modifier::none || part.modifier == Modifier::optional;
        // With nothing around the group, a repeated one keeps the quantifier inside the capture.
        // As "(x)*" the group would hold only the last repetition, as "((?:x)*)" it holds the full
        // run.
        if (part.prefix.empty() && part.suffix.empty()) {
            if (simple) {
                result += "(" + value + ")" + modifier_string(part.modifier);
            } else {
                result += "((?:" + value + ")" + modifier_string(part.modifier) + ")";
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (simple) {
            result += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier_string(part.modifier);
            continue;
        }
        // For a repeated group with a prefix or suffix, the capture spans the repetitions and the
        // affixes between them, but not the outermost ones. The pathname "/:p+" gives
        // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so "/a/b" yields "a/b".
        result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
        // The expression above needs at least one occurrence; making it optional as a whole turns
        // "+" into "*".
        if (part.modifier == Modifier::zero_or_more) result += "?";
    }
    result += "$";
    return {result, names};
}

bool starts_with_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Writes the parts back as a normalised pattern string. Parsing drops braces that do nothing, so
// the work here is to find where they are needed for the text to give the same parts when parsed
// again.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        if (part.type == PartType::fixed_text) {
            if (part.modifier == Modifier::none) {
                result += escape_pattern_string(part.value);
            } else {
                result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
            }
            continue;
        }
        // Generated names start with a digit, which a written name cannot do, so the first
        // character tells them apart.
        const bool custom_name = !starts_with_digit(part.name);
        // A suffix can only be expressed in braces, and so can a prefix other than the one the
        // options attach by themselves.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // A bare ":a" would swallow what comes next: followed by the text "b" it would read as
        // ":ab", and followed by an unnamed group as the name's own expression. Braces keep them
        // apart, as in "{:a}b" and "{:a}(x)".
        if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
            part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::fixed_text) {
                needs_grouping = !next->value.empty() && is_valid_name_code_point(to_u32(next->value)[0], false);
            } else {
                needs_grouping = starts_with_digit(next->name);
            }
        }
        // Text ending in "/" right before a group without a prefix must keep its braces: "/{:a}"
        // written as "/:a" would move the slash into the group.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
            !previous->value.empty() && !options.prefix.empty() && previous->value.ends_with(options.prefix)) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) result += ":" + part.name;
        if (part.type == PartType::regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::segment_wildcard && !custom_name) {
            result += "(" + segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::full_wildcard) {
            // A bare "*" directly after a group without a modifier would be read as that group's
            // modifier, so "(.*)" is written there. Elsewhere, or with a brace or prefix in
            // between, the short form is unambiguous.
            if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                                 previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(.*)";
            }
        }
        // The suffix comes right after the name here, so a first character that could continue the
        // name is escaped, as in "{:a\b}".
        if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(to_u32(part.suffix)[0], false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        result += modifier_string(part.modifier);
    }
    return result;
}

// Full path from component text to a usable component. The encoder is applied only to literal
// text, never to names or expressions, and errors from the parser, the encoder or PCRE2 leave as
// PatternError.
UrlPattern::Component compile_component(const std::string& input, const Encoder& encoder, const Options& options) {
    const std::vector<Part> parts = PatternParser(input, options, encoder).parse();
    auto [source, names] = generate_regexp(parts, options);
    UrlPattern::Component component;
    component.regex = compile_regex(source, options.ignore_case);
    component.pattern = generate_pattern_string(parts, options);
    component.group_names = std::move(names);
    // Counts only custom expressions; named segments and wildcards do not set it.
    component.has_regexp_groups =
        std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.type == PartType::regexp; });
    return component;
}

// ---- canonicalisation of components, by the URL parser --------------------------------------

std::string canonicalize_protocol(const std::string& value) {
    if (value.empty()) return value;
    auto url = Url::parse(value + "://dummy.invalid/");
    if (!url) type_error("invalid protocol");
    return url->scheme();
}

std::string canonicalize_username(const std::string& value) {
    Url dummy;
    dummy.set_username(value);
    return dummy.username();
}

std::string canonicalize_password(const std::string& value) {
    Url dummy;
    dummy.set_password(value);
    return dummy.password();
}

std::string canonicalize_hostname(const std::string& value, const std::string& protocol = {}) {
    if (value.empty()) return value;
    Url dummy;
    // Without a protocol a hostname is parsed as a special URL's host (IDNA, forbidden code points).
    dummy.set_scheme(protocol.empty() ? "https" : protocol);
    if (!dummy.parse_with_override(value, UrlState::hostname)) type_error("invalid hostname");
    return dummy.hostname();
}

// Checks character by character, because a literal piece next to a group, such as a lone "[", is
// not an address the host parser could read. Letters are lowered, but the address is not shortened
// or otherwise normalised.
std::string canonicalize_ipv6_hostname(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') type_error("invalid IPv6 hostname");
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

// With a protocol set, the scheme's default port comes out as an empty string: "443" under "https"
// gives "". Without one the number is kept, and UrlPattern::create handles default ports
// separately.
std::string canonicalize_port(const std::string& value, const std::string& protocol = {}) {
    if (value.empty()) return value;
    Url dummy;
    if (!protocol.empty()) dummy.set_scheme(protocol);
    if (!dummy.parse_with_override(value, UrlState::port)) type_error("invalid port");
    return dummy.port();
}

std::string canonicalize_pathname(const std::string& value) {
    if (value.empty()) return value;
    const bool leading_slash = value[0] == '/';
    Url dummy;
    // A piece without a leading slash is parsed behind "/-", and those two characters are cut off
    // again. The slash keeps the parser from adding one to the result, and the dash keeps a piece
    // such as ".." from being taken as a dot segment.
    if (!dummy.parse_with_override(leading_slash ? value : "/-" + value, UrlState::path_start)) {
        type_error("invalid pathname");
    }
    std::string result = dummy.pathname();
    if (!leading_slash) result.erase(0, 2);
    return result;
}

std::string canonicalize_opaque_pathname(const std::string& value) {
    if (value.empty()) return value;
    Url dummy;
    // The scratch URL must already have an opaque path, since the parser starts in the middle of
    // that state.
    dummy.set_empty_opaque_path();
    if (!dummy.parse_with_override(value, UrlState::opaque_path)) type_error("invalid pathname");
    return dummy.pathname();
}

std::string canonicalize_search(const std::string& value) {
    if (value.empty()) return value;
    Url dummy;
    // An empty query, as opposed to none, gives the parser's query state a string to append to.
    dummy.set_query(std::string());
    if (!dummy.parse_with_override(value, UrlState::query)) type_error("invalid search");
    return dummy.query().value_or("");
}

std::string canonicalize_hash(const std::string& value) {
    if (value.empty()) return value;
    Url dummy;
    dummy.set_fragment(std::string());
    if (!dummy.parse_with_override(value, UrlState::fragment)) type_error("invalid hash");
    return dummy.fragment().value_or("");
}

// ---- processing an init ---------------------------------------------------------------------

enum class InitType { pattern, url };

// A base URL is literal text, so characters with a meaning in patterns are escaped when it feeds a
// pattern: "/a(b)" becomes "/a\(b\)". For matching it is used unchanged.
std::string process_base_url_string(const std::string& input, InitType type) {
    return type == InitType::pattern ? escape_pattern_string(input) : input;
}

// In a pattern the leading slash can also be written as "\/" or "{/", and both count as absolute.
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty()) return false;
    if (input[0] == '/') return true;
    if (type == InitType::url || input.size() < 2) return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Fills in a component set from the given values and the base URL. With `pattern` the values stay
// raw and are canonicalised later, piece by piece, in compile_component; with `url` they are
// canonicalised here. The protocol is settled first because hostname, port and pathname depend on
// it.
UrlPatternInit process_init(const UrlPatternInit& init, InitType type) {
    UrlPatternInit result;
    if (type == InitType::url) {
        // For matching, missing components are empty and not null, which lets exec dereference
        // each of them. For patterns they stay null and create replaces them with "*".
        result.protocol = result.username = result.password = result.hostname = result.port = result.pathname =
            result.search = result.hash = std::string();
    }
    std::optional<Url> base_url;
    if (init.base_url) {
        auto parsed = Url::parse(*init.base_url);
        if (!parsed) type_error("invalid base URL");
        base_url = std::move(*parsed);
        const Url& base = *base_url;
        if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
        if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
            result.username = process_base_url_string(base.username(), type);
        }
        if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
            !init.password) {
            result.password = process_base_url_string(base.password(), type);
        }
        if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(base.hostname(), type);
        // A port is digits or empty, so it needs no escaping.
        if (!init.protocol && !init.hostname && !init.port) result.port = base.port();
        if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
            result.pathname = process_base_url_string(base.pathname(), type);
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
            result.search = process_base_url_string(base.query().value_or(""), type);
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
        }
    }
    const bool pattern = type == InitType::pattern;
    if (init.protocol) {
        std::string stripped = *init.protocol;
        if (stripped.ends_with(':')) stripped.pop_back();
        result.protocol = pattern ? stripped : canonicalize_protocol(stripped);
    }
    if (init.username) result.username = pattern ? *init.username : canonicalize_username(*init.username);
    if (init.password) result.password = pattern ? *init.password : canonicalize_password(*init.password);
    if (init.hostname) {
        result.hostname =
            pattern ? *init.hostname : canonicalize_hostname(*init.hostname, result.protocol.value_or(""));
    }
    if (init.port) result.port = pattern ? *init.port : canonicalize_port(*init.port, result.protocol.value_or(""));
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // Resolves a relative path against the directory of the base path. For base "/a/b" and
        // pathname "c" the last slash is at 2, so "/a/" is kept and the result is "/a/c". A base
        // without a slash leaves the path as given.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = process_base_url_string(base_url->pathname(), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (!pattern) {
            const std::string protocol = result.protocol.value_or("");
            // An empty protocol is treated like a special one, so the path is parsed as a
            // hierarchical path.
            pathname = Url::is_special_scheme(protocol) || protocol.empty() ? canonicalize_pathname(pathname)
                                                                            : canonicalize_opaque_pathname(pathname);
        }
        result.pathname = pathname;
    }
    if (init.search) {
        std::string stripped = *init.search;
        // Only one leading "?" is removed, so "?a" and "a" mean the same. In a pattern it has to
        // go, because a "?" at the start would be an invalid modifier.
        if (stripped.starts_with('?')) stripped.erase(0, 1);
        result.search = pattern ? stripped : canonicalize_search(stripped);
    }
    if (init.hash) {
        std::string stripped = *init.hash;
        if (stripped.starts_with('#')) stripped.erase(0, 1);
        result.hash = pattern ? stripped : canonicalize_hash(stripped);
    }
    return result;
}

// ---- constructor string parser --------------------------------------------------------------

enum class ParserState { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// Tries the compiled protocol on each special scheme, so patterns such as "http{s}?" or "*" count
// as special too.
bool component_matches_special_scheme(const UrlPattern::Component& component) {
    for (const char* scheme : {"http", "https", "ws", "wss", "ftp", "file"}) {
        if (run_regex(*component.regex, scheme)) return true;
    }
    return false;
}

// State machine that cuts a constructor string into raw component strings. It walks the tokens
// instead of the characters, so separators inside names, expressions or braces do not split
// anything. `component_start_` marks where the current component begins, and its text is copied
// from the input when the state changes.
class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input)
        : input_(to_u32(input)), tokens_(tokenize(input_, Policy::lenient)) {}

    UrlPatternInit parse() {
        while (token_index_ < tokens_.size()) {
            // The default is to advance by one token. rewind and change_state place `token_index_`
            // themselves and set this to 0, so that the token there is read again in the new
            // state.
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::end) {
                // No protocol was found, so the string is relative. Parsing restarts from the
                // first token, whose kind decides between hash, search and pathname.
                if (state_ == ParserState::init) {
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(ParserState::hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(ParserState::search, 1);
                    } else {
                        change_state(ParserState::pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                // The authority ended without "@", so there are no credentials, and the text is
                // read again as hostname and port.
                if (state_ == ParserState::authority) {
                    rewind();
                    state_ = ParserState::hostname;
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(ParserState::done, 0);
                break;
            }
            if (tokens_[token_index_].type == TokenType::open) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[token_index_].type == TokenType::close) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            step();
            token_index_ += token_increment_;
        }
        // A pattern that names a host but no port means the default port, which is an empty port
        // component. Left null it would become "*" and accept any port.
        if (result_.hostname && !result_.port) result_.port = std::string();
        return result_;
    }

private:
    void step() {
        switch (state_) {
            case ParserState::init:
                // A colon shows that there is a protocol; the text before it is read again from
                // the start in that state.
                if (is_char(token_index_, ":")) {
                    rewind();
                    state_ = ParserState::protocol;
                }
                break;
            case ParserState::protocol:
                if (is_char(token_index_, ":")) {
                    // Must run before change_state, as it needs the text of the protocol component
                    // still being read.
                    compute_protocol_matches_special_scheme();
                    ParserState next = ParserState::pathname;
                    std::size_t skip = 1;
                    if (is_char(token_index_ + 1, "/") && is_char(token_index_ + 2, "/")) {
                        next = ParserState::authority;
                        skip = 3;
                    } else if (protocol_matches_special_scheme_) {
                        next = ParserState::authority;
                    }
                    change_state(next, skip);
                }
                break;
            case ParserState::authority:
                // Whether the text after the slashes starts with credentials is known only once
                // "@" or the end of the authority is seen, hence the rewind in both cases. The
                // state is set directly because there is no component to store yet.
                if (is_char(token_index_, "@")) {
                    rewind();
                    state_ = ParserState::username;
                } else if (is_char(token_index_, "/") || is_search_prefix() || is_hash_prefix()) {
                    rewind();
                    state_ = ParserState::hostname;
                }
                break;
            case ParserState::username:
                if (is_char(token_index_, ":")) {
                    change_state(ParserState::password, 1);
                } else if (is_char(token_index_, "@")) {
                    change_state(ParserState::hostname, 1);
                }
                break;
            case ParserState::password:
                if (is_char(token_index_, "@")) change_state(ParserState::hostname, 1);
                break;
            case ParserState::hostname:
                // Colons within the brackets of an IPv6 address belong to the host, so a port can
                // begin only at depth 0.
                if (is_char(token_index_, "[")) {
                    ++ipv6_depth_;
                } else if (is_char(token_index_, "]")) {
                    --ipv6_depth_;
                } else if (is_char(token_index_, ":") && ipv6_depth_ == 0) {
                    change_state(ParserState::port, 1);
                } else if (is_char(token_index_, "/")) {
                    // Skips nothing, because the slash is part of the pathname. The separators
                    // "?", "#", ":" and "@" are skipped with 1.
                    change_state(ParserState::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(ParserState::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(ParserState::hash, 1);
                }
                break;
            case ParserState::port:
                if (is_char(token_index_, "/")) {
                    change_state(ParserState::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(ParserState::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(ParserState::hash, 1);
                }
                break;
            case ParserState::pathname:
                if (is_search_prefix()) {
                    change_state(ParserState::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(ParserState::hash, 1);
                }
                break;
            case ParserState::search:
                if (is_hash_prefix()) change_state(ParserState::hash, 1);
                break;
            case ParserState::hash:
            case ParserState::done:
                break;
        }
    }

    // Looking past the last token yields `end`, whose value is empty, so the look-ahead for "//"
    // needs no bounds check of its own.
    const Token& safe_token(std::size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    bool is_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value) return false;
        return token.type == TokenType::character || token.type == TokenType::escaped_char ||
               token.type == TokenType::invalid_char;
    }

    // Tells the start of a search from a modifier. After a name, expression, closing brace or
    // asterisk the "?" is a modifier, otherwise it begins the search: in "/:id?x" it makes the
    // group optional, in "/a?x" it is a separator.
    bool is_search_prefix() const {
        if (is_char(token_index_, "?")) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::name && previous != TokenType::regexp && previous != TokenType::close &&
               previous != TokenType::asterisk;
    }

    bool is_hash_prefix() const { return is_char(token_index_, "#"); }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    // Covers the input from the start of the component up to, but not including, the current
    // token. change_state must therefore call it before it moves `token_index_`.
    std::string make_component_string() const {
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        return to_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    // The scheme may itself be a pattern, so it is compiled and tried. An invalid one throws and
    // ends the whole parse.
    void compute_protocol_matches_special_scheme() {
        const auto component = compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
        if (component_matches_special_scheme(component)) protocol_matches_special_scheme_ = true;
    }

    // Null for init, authority and done, which have no component of their own; change_state then
    // stores nothing.
    std::optional<std::string>* field(ParserState state) {
        switch (state) {
            case ParserState::protocol:
                return &result_.protocol;
            case ParserState::username:
                return &result_.username;
            case ParserState::password:
                return &result_.password;
            case ParserState::hostname:
                return &result_.hostname;
            case ParserState::port:
                return &result_.port;
            case ParserState::pathname:
                return &result_.pathname;
            case ParserState::search:
                return &result_.search;
            case ParserState::hash:
                return &result_.hash;
            default:
                return nullptr;
        }
    }

    void change_state(ParserState next, std::size_t skip) {
        if (auto* target = field(state_)) *target = make_component_string();
        // True for the states from protocol up to `limit`.
        const auto before = [&](ParserState limit) { return state_ != ParserState::init && state_ <= limit; };
        if (state_ != ParserState::init && next != ParserState::done) {
            if (before(ParserState::password) && next >= ParserState::port && !result_.hostname) {
                result_.hostname = std::string();
            }
            if (before(ParserState::port) && next >= ParserState::search && !result_.pathname) {
                result_.pathname = std::string(protocol_matches_special_scheme_ ? "/" : "");
            }
            if (before(ParserState::pathname) && next == ParserState::hash && !result_.search) {
                result_.search = std::string();
            }
        }
        state_ = next;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    int ipv6_depth_ = 0;
    bool protocol_matches_special_scheme_ = false;
    ParserState state_ = ParserState::init;
};

// Like is_absolute_pathname, accepts the bracket bare, in braces or escaped.
bool hostname_is_ipv6(std::string_view pattern) {
    if (pattern.size() < 2) return false;
    if (pattern[0] == '[') return true;
    return (pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[';
}

// Border between exceptions and results: runs `body` and turns a PatternError into an error value.
// Other exceptions, such as running out of memory, pass through.
template <class F>
auto guarded(F&& body) -> Result<decltype(body())> {
    try {
        return body();
    } catch (const PatternError& e) {
        return fail(e.message);
    }
}

}  // namespace

Result<UrlPatternInit> parse_url_pattern_constructor_string(std::string_view input) {
    return guarded([&] { return ConstructorStringParser(input).parse(); });
}

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
    auto init = parse_url_pattern_constructor_string(input);
    if (!init) return std::unexpected(init.error());
    // Without a protocol the string is relative, and only a base URL can supply the missing parts.
    if (!base_url && !init->protocol) return fail("a relative URL pattern needs a base URL");
    if (base_url) init->base_url = std::string(*base_url);
    return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
    return guarded([&] {
        UrlPatternInit processed = process_init(init, InitType::pattern);
        for (auto* value : {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
                            &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
            // A component that neither the init nor the base has set accepts anything.
            if (!*value) *value = "*";
        }
        // URLs carry no port when it is the default one, so a pattern with "https" and "443" must
        // look for an empty port to match them. It applies only when the protocol is literally a
        // special scheme; "http{s}?" keeps its port as written.
        if (Url::is_special_scheme(*processed.protocol)) {
            const auto default_port = Url::default_port(*processed.protocol);
            if (default_port && *processed.port == std::to_string(*default_port)) processed.port = "";
        }
        UrlPattern pattern;
        auto& c = pattern.components_;
        c[0] = compile_component(*processed.protocol, canonicalize_protocol, kDefaultOptions);
        c[1] = compile_component(*processed.username, canonicalize_username, kDefaultOptions);
        c[2] = compile_component(*processed.password, canonicalize_password, kDefaultOptions);
        if (hostname_is_ipv6(*processed.hostname)) {
            c[3] = compile_component(*processed.hostname, canonicalize_ipv6_hostname, kHostnameOptions);
        } else {
            // The lambda drops the protocol parameter: Encoder passes one argument, and a default
            // argument cannot be used through std::function.
            c[3] = compile_component(
                *processed.hostname, [](const std::string& v) { return canonicalize_hostname(v); }, kHostnameOptions);
        }
        c[4] = compile_component(
            *processed.port, [](const std::string& v) { return canonicalize_port(v); }, kDefaultOptions);
        // `ignore_case` affects only pathname, search and hash; the other five components are
        // compiled with the defaults.
        Options compile_options = kDefaultOptions;
        compile_options.ignore_case = options.ignore_case;
        // Needs c[0] compiled already. Special schemes have paths made of segments, so "/"
        // delimits groups; for others the path is opaque and a named group may cross slashes.
        if (component_matches_special_scheme(c[0])) {
            Options path_options = kPathnameOptions;
            path_options.ignore_case = options.ignore_case;
            c[5] = compile_component(*processed.pathname, canonicalize_pathname, path_options);
        } else {
            c[5] = compile_component(*processed.pathname, canonicalize_opaque_pathname, compile_options);
        }
        c[6] = compile_component(*processed.search, canonicalize_search, compile_options);
        c[7] = compile_component(*processed.hash, canonicalize_hash, compile_options);
        return pattern;
    });
}

bool UrlPattern::has_regexp_groups() const {
    return std::any_of(components_.begin(), components_.end(), [](const Component& c) { return c.has_regexp_groups; });
}

// Runs the eight expressions over `values`, which must be in the same order as `components_`. The
// first component that does not match ends it with nullopt, so a result is returned only when all
// eight agree.
std::optional<UrlPatternResult> UrlPattern::match(const std::array<std::string, 8>& values,
                                                  std::vector<std::variant<std::string, UrlPatternInit>> inputs) const {
    UrlPatternResult result;
    result.inputs = std::move(inputs);
    // Same order as `components_`; changing one means changing create, exec and this list
    // together.
    UrlPatternComponentResult* slots[] = {&result.protocol, &result.username, &result.password, &result.hostname,
                                          &result.port,     &result.pathname, &result.search,   &result.hash};
    for (std::size_t i = 0; i < 8; ++i) {
        auto groups = run_regex(*components_[i].regex, values[i]);
        if (!groups) return std::nullopt;
        slots[i]->input = values[i];
        // Pairs captures with names by position; a group that did not take part in the match keeps
        // its name with a null value.
        for (std::size_t g = 0; g < groups->size() && g < components_[i].group_names.size(); ++g) {
            slots[i]->groups.emplace_back(components_[i].group_names[g], std::move((*groups)[g]));
        }
    }
    return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
    // A missing query or fragment is matched as an empty string, so a pattern cannot tell it from
    // one that is present but empty.
    return match({url.scheme(), url.username(), url.password(), url.hostname(), url.port(), url.pathname(),
                  url.query().value_or(""), url.fragment().value_or("")},
                 {url.href()});
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
    std::optional<Url> base;
    std::vector<std::variant<std::string, UrlPatternInit>> inputs{std::string(input)};
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        // An input or base URL that does not parse is reported as no match and not as an error.
        if (!parsed) return std::nullopt;
        base = std::move(*parsed);
        inputs.emplace_back(std::string(*base_url));
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url) return std::nullopt;
    auto result = exec(*url);
    // The overload for Url recorded the normalised href; the result should list the strings the
    // caller passed, including the base if there was one.
    if (result) result->inputs = std::move(inputs);
    return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
    // An init with an invalid component is no match. On success each field holds a value, because
    // the `url` type starts them as empty strings, so the dereferences below are valid.
    auto processed = guarded([&] { return process_init(input, InitType::url); });
    if (!processed) return std::nullopt;
    const UrlPatternInit& p = *processed;
    return match({*p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname, *p.search, *p.hash},
                 {input});
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
    return exec(input, base_url).has_value();
}
bool UrlPattern::test(const Url& url) const { return exec(url).has_value(); }
bool UrlPattern::test(const UrlPatternInit& input) const { return exec(input).has_value(); }

Result<UrlPattern> remote_context_pattern(std::string_view constructor_string) {
    auto init = parse_url_pattern_constructor_string(constructor_string);
    if (!init) return std::unexpected(init.error());
    if (!init->protocol) return fail("a remote context pattern needs a scheme");
    if (!init->search || init->search->empty()) init->search = "*";
    if (!init->hash || init->hash->empty()) init->hash = "*";
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
    return UrlPattern::create(*init);
}

}  // namespace cvn::base
