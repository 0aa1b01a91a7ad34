/*
 * Decides whether a URL or a path may be handed to another program, by matching it against allow
 * and deny entries. opener_scope parses the capability's JSON texts into one OpenerScope per
 * command; check_url and check_path then test a text and an optional program name against it.
 * url_to_open builds on check_url and also returns the cleaned URL that is to be opened. A scope
 * is only read once it has been built, so the checks share no changing state.
 */
#include "services/opener/opener_scope.h"

#include <algorithm>

#include "base/glob.h"
#include "base/json.h"
#include "base/url.h"
#include "services/opener/mail_link.h"

namespace cvn::services {
namespace {

constexpr std::string_view kCommandPrefix = "plugin:opener|";

void add_entries(const std::vector<std::string>& texts, std::vector<ScopeEntry>& out) {
    for (const std::string& text : texts) {
        if (auto entry = parse_scope_entry(text)) out.push_back(std::move(*entry));
    }
}

void add_lists(const config::ScopeLists& lists, OpenerScope& scope) {
    add_entries(lists.allow, scope.allow);
    add_entries(lists.deny, scope.deny);
}

// `with` is the program the caller asked for, if any. An entry without "app" therefore does not
// cover a call that names a program, and a named entry does not cover a call without one.
bool app_matches(const ScopeApplication& app, const std::optional<std::string>& with) {
    switch (app.kind) {
        case ScopeApplication::Kind::absent:
            return !with;
        case ScopeApplication::Kind::any:
            return true;
        case ScopeApplication::Kind::none:
            return false;
        case ScopeApplication::Kind::named:
            return with && *with == app.name;
    }
    return false;
}

// The shape is compared first, so a path pattern such as "**" can never admit or refuse a URL. An
// empty list matches nothing.
bool any_matches(const std::vector<ScopeEntry>& entries, ScopeEntry::Shape shape, std::string_view text,
                 const std::optional<std::string>& with) {
    for (const ScopeEntry& entry : entries) {
        if (entry.shape == shape && app_matches(entry.app, with) && base::glob_match(entry.pattern, text)) return true;
    }
    return false;
}

std::string refusal(std::string_view what, std::string_view text, const std::optional<std::string>& with) {
    std::string out = "Not allowed to open ";
    out += what;
    out += ' ';
    out += text;
    if (with) {
        out += " with ";
        out += *with;
    }
    return out;
}

// A deny match settles the matter whatever the allow list holds, and an empty allow list refuses
// everything. `refused` supplies the wording, so URLs and paths share this one rule.
Result<void> check(const OpenerScope& scope, ScopeEntry::Shape shape, std::string_view text,
                   const std::optional<std::string>& with,
                   std::string (*refused)(std::string_view, const std::optional<std::string>&)) {
    if (any_matches(scope.deny, shape, text, with) || !any_matches(scope.allow, shape, text, with)) {
        return fail(refused(text, with));
    }
    return {};
}

}  // namespace

Result<ScopeEntry> parse_scope_entry(std::string_view json) {
    auto parsed = base::parse_json(json);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_object()) return fail("a scope entry is an object");
    const base::JsonValue* url = parsed->find("url");
    const base::JsonValue* path = parsed->find("path");
    // The two null tests are equal when both keys are there or both are missing; either way the
    // entry is refused.
    if ((url == nullptr) == (path == nullptr)) return fail("a scope entry has either \"url\" or \"path\"");
    const base::JsonValue* pattern = url ? url : path;
    if (!pattern->is_string()) return fail("a scope entry's pattern is a text");
    // A misspelt key such as "aps" makes the whole entry fail instead of being silently ignored,
    // which would change what the entry covers.
    for (const auto& [key, value] : parsed->as_object()) {
        if (key != "url" && key != "path" && key != "app") return fail("a scope entry has an unknown key: " + key);
    }
    ScopeEntry entry{url ? ScopeEntry::Shape::url : ScopeEntry::Shape::path, pattern->as_string(), {}};
    // An "app" of null is treated like a missing one: the kind stays absent.
    if (const base::JsonValue* app = parsed->find("app"); app && !app->is_null()) {
        if (app->is_bool()) {
            entry.app.kind = app->as_bool() ? ScopeApplication::Kind::any : ScopeApplication::Kind::none;
        } else if (app->is_string()) {
            entry.app = {ScopeApplication::Kind::named, app->as_string()};
        } else {
            return fail("a scope entry's \"app\" is true, false or a text");
        }
    }
    return entry;
}

// Both sources are appended to the same two lists. Their order does not affect a decision, since a
// check asks only whether some entry matches, so a deny from either source overrides an allow from
// the other.
OpenerScope opener_scope(const config::CapabilityTables& tables, std::string_view command) {
    OpenerScope scope;
    const std::string identifier = std::string(kCommandPrefix) + std::string(command);
    if (auto own = tables.command_scopes.find(identifier); own != tables.command_scopes.end())
        add_lists(own->second, scope);
    if (auto shared = tables.service_scopes.find("opener"); shared != tables.service_scopes.end()) {
        add_lists(shared->second, scope);
    }
    return scope;
}

std::string url_refusal_text(std::string_view url, const std::optional<std::string>& with) {
    return refusal("url", url, with);
}

std::string path_refusal_text(std::string_view path, const std::optional<std::string>& with) {
    return refusal("path", path, with);
}

Result<void> check_url(const OpenerScope& scope, std::string_view url, const std::optional<std::string>& with) {
    return check(scope, ScopeEntry::Shape::url, url, with, url_refusal_text);
}

Result<void> check_path(const OpenerScope& scope, std::string_view path, const std::optional<std::string>& with) {
    return check(scope, ScopeEntry::Shape::path, path, with, path_refusal_text);
}

Result<std::string> url_to_open(const OpenerScope& scope, std::string_view url,
                                const std::optional<std::string>& with) {
    // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative there and
    // pass for control characters.
    const bool controls = std::ranges::any_of(url, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (controls || url.starts_with(' ') || url.ends_with(' ')) return fail(url_refusal_text(url, with));
    const auto parsed = base::Url::parse(url);
    if (!parsed) return fail(url_refusal_text(url, with));
    std::string href = parsed->href();
    // Both spellings must pass, though different allow entries may admit them. A deny pattern that
    // fits only one of the two still refuses the URL.
    if (auto ok = check_url(scope, url, with); !ok) return std::unexpected(ok.error());
    // The error from this check would quote the serialised URL, so the text is made again from the
    // URL the caller gave.
    if (!check_url(scope, href, with)) return fail(url_refusal_text(url, with));
    // Attachment fields are removed after the checks, so scope patterns are matched against the
    // URL with those fields still in it.
    return without_mail_attachments(href);
}

}  // namespace cvn::services
