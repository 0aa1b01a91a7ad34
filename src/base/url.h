#pragma once
// WHATWG URL Standard: the basic URL parser, its serializer and the origin of a URL.
// Accessors mirror the web API (`protocol()` ends in ":", `search()` starts with "?", ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cvn::base {

// Percent-encode sets of the URL Standard, each a superset of the one before it.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo, component, form };

// UTF-8 percent-encodes every byte of `text` that is in `set` (the text is taken as UTF-8).
std::string percent_encode(std::string_view text, EncodeSet set);
std::string percent_decode(std::string_view text);

// Parser states; callers outside the parser only use them as a state override.
enum class UrlState {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment
};

// UTS #46 ToASCII with the URL Standard's options (not strict).
Result<std::string> domain_to_ascii(std::string_view domain);

class Url {
public:
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    std::string href() const;
    std::string origin() const;
    std::string protocol() const { return scheme_ + ":"; }
    const std::string& scheme() const { return scheme_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    std::string host() const;
    std::string hostname() const { return host_.value_or(""); }
    std::string port() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    bool is_special() const { return is_special_scheme(scheme_); }
    bool has_opaque_path() const { return opaque_path_.has_value(); }
    bool has_host() const { return host_.has_value(); }
    std::optional<std::uint16_t> port_number() const { return port_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The pieces below let URL Pattern canonicalise one component the way the standard does,
    // by running the parser on a scratch URL with a state override.
    Url() = default;
    // Runs the basic URL parser over `input` into this URL, starting at `state_override`.
    // Returns false when the parser reports failure.
    bool parse_with_override(std::string_view input, UrlState state_override);
    void set_scheme(std::string scheme) { scheme_ = std::move(scheme); }
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_empty_opaque_path() {
        opaque_path_ = std::string();
        path_.clear();
    }
    void set_query(std::optional<std::string> query) { query_ = std::move(query); }
    void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

    static bool is_special_scheme(std::string_view scheme);
    static std::optional<std::uint16_t> default_port(std::string_view scheme);

private:
    friend class UrlParser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialized host; null for no host
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;
    std::optional<std::string> opaque_path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace cvn::base
