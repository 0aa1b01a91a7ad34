#pragma once
// What the opener may hand to other programs: allow and deny entries from the capability, each
// a URL pattern or a path pattern and what it says of the program to open with. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/capability.h"

namespace cvn::services {

// What an entry says of the optional program to open with.
struct ScopeApplication {
    enum class Kind {
        absent,  // only calls without one
        any,     // `true`: every call
        none,    // `false`: no call
        named,   // only calls naming exactly `name`
    };
    Kind kind = Kind::absent;
    std::string name;
    bool operator==(const ScopeApplication&) const = default;
};

struct ScopeEntry {
    enum class Shape { url, path };
    Shape shape = Shape::url;
    std::string pattern;  // glob over the whole text
    ScopeApplication app;
    bool operator==(const ScopeEntry&) const = default;
};

struct OpenerScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
};

// One scope object's JSON text: {"url": <text>} or {"path": <text>}, with an optional "app" of
// true, false, a text or null. Anything else is refused.
Result<ScopeEntry> parse_scope_entry(std::string_view json);

// The scope of one opener command (`command` without the plugin part): the entries the capability
// stores for "plugin:opener|<command>" first, the opener's own after them. An entry that does not
// parse is left out, so it matches nothing.
OpenerScope opener_scope(const config::CapabilityTables& tables, std::string_view command);

std::string url_refusal_text(std::string_view url, const std::optional<std::string>& with);
std::string path_refusal_text(std::string_view path, const std::optional<std::string>& with);

// Deny entries of the shape first, then allow entries: refused with the refusal text unless an
// allow entry and no deny entry matches the text and the program. Entries of the other shape are
// skipped.
Result<void> check_url(const OpenerScope& scope, std::string_view url, const std::optional<std::string>& with);
Result<void> check_path(const OpenerScope& scope, std::string_view path, const std::optional<std::string>& with);

// What open_url hands to the default handler for `url`: the URL as the URL parser serialises it,
// mail attachments left out. Refused with the refusal text when the text holds a control character
// (C0 or DEL) or starts or ends with a space, which the parser would drop and a handler might read
// another way; when it does not parse; and unless both the text as given and the serialised URL pass
// `check_url`.
Result<std::string> url_to_open(const OpenerScope& scope, std::string_view url, const std::optional<std::string>& with);

}  // namespace cvn::services
