#pragma once
// WHATWG URL Pattern Standard: patterns from a constructor string or from a dictionary (init),
// compiled per component to a regular expression, and matched against URLs.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/url.h"

namespace cvn::base {

struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
};

struct UrlPatternOptions {
    bool ignore_case = false;
};

struct UrlPatternComponentResult {
    std::string input;
    // Group name and value, in pattern order; an optional group that did not take part is null.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    std::vector<std::variant<std::string, UrlPatternInit>> inputs;
    UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits a constructor string ("https://host/*") into its component patterns.
Result<UrlPatternInit> parse_url_pattern_constructor_string(std::string_view input);

class UrlPattern {
public:
    static Result<UrlPattern> create(std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
                                     UrlPatternOptions options = {});
    static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

    // A URL that cannot be parsed simply does not match.
    bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    bool test(const Url& url) const;
    bool test(const UrlPatternInit& input) const;
    std::optional<UrlPatternResult> exec(std::string_view input,
                                         std::optional<std::string_view> base_url = std::nullopt) const;
    std::optional<UrlPatternResult> exec(const Url& url) const;
    std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

    // The normalised pattern string of each component.
    const std::string& protocol() const { return components_[0].pattern; }
    const std::string& username() const { return components_[1].pattern; }
    const std::string& password() const { return components_[2].pattern; }
    const std::string& hostname() const { return components_[3].pattern; }
    const std::string& port() const { return components_[4].pattern; }
    const std::string& pathname() const { return components_[5].pattern; }
    const std::string& search() const { return components_[6].pattern; }
    const std::string& hash() const { return components_[7].pattern; }
    bool has_regexp_groups() const;

    struct Regex;  // compiled regular expression, shared between copies
    struct Component {
        std::string pattern;
        std::shared_ptr<const Regex> regex;
        std::vector<std::string> group_names;
        bool has_regexp_groups = false;
    };

private:
    std::optional<UrlPatternResult> match(const std::array<std::string, 8>& values,
                                          std::vector<std::variant<std::string, UrlPatternInit>> inputs) const;

    std::array<Component, 8> components_;
};

// The pattern of a remote page context: the constructor string, with an absent or empty search
// and hash taken as "*", and an absent or empty pathname, or "/", taken as "*". So
// "https://host/" admits every page of that host over https.
Result<UrlPattern> remote_context_pattern(std::string_view constructor_string);

}  // namespace cvn::base
