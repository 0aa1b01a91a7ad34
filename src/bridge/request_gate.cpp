/*
 * Decides whether a page's command is refused or handed to a plugin or the application. The page
 * URL is first classified as local or remote; `RequestGate::decide` then has `AccessPolicy` weigh
 * denials before grants, and looks up the plugin and command after that. The policy keeps a
 * pointer to the capability tables, which must outlive it. Its compiled patterns are fixed at
 * construction, while the remembered verdicts change under a mutex.
 */
#include "bridge/request_gate.h"

#include <algorithm>

#include "base/glob.h"
#include "bridge/command_id.h"
#include "bridge/plugin.h"

namespace cvn::bridge {

bool is_local_url(const base::Url& url, const std::vector<std::string>& custom_schemes, SchemeUrlForm form) {
    const auto is_custom = [&](std::string_view scheme) {
        return std::find(custom_schemes.begin(), custom_schemes.end(), scheme) != custom_schemes.end();
    };
    if (form == SchemeUrlForm::custom_scheme) return is_custom(url.scheme()) && url.hostname() == "localhost";
    if (url.scheme() != "http" && url.scheme() != "https") return false;
    const std::string host = url.hostname();
    constexpr std::string_view kSuffix = ".localhost";
    return host.ends_with(kSuffix) && is_custom(std::string_view(host).substr(0, host.size() - kSuffix.size()));
}

RequestOrigin classify_origin(std::string_view page_url, const std::vector<std::string>& custom_schemes,
                              SchemeUrlForm form) {
    auto url = base::Url::parse(page_url);
    // A URL that does not parse counts as remote and keeps its text.
    return RequestOrigin{url && is_local_url(*url, custom_schemes, form), std::string(page_url)};
}

const RequestOrigin& OriginClassifier::classify(std::string_view page_url) {
    // The returned reference is to `last_`, so a later call with a different URL overwrites what
    // it refers to.
    if (!last_ || last_->url != page_url) last_ = classify_origin(page_url, custom_schemes_, form_);
    return *last_;
}

AccessPolicy::AccessPolicy(const config::CapabilityTables& tables) : tables_(&tables) {
    const auto add = [this](const config::CommandTable& table) {
        for (const auto& [command, entries] : table) {
            for (const auto& entry : entries) {
                const auto& pattern = entry.context.url_pattern;
                if (entry.context.kind != config::ExecutionContext::Kind::remote) continue;
                if (std::any_of(patterns_.begin(), patterns_.end(),
                                [&](const auto& p) { return p.first == pattern; })) {
                    continue;
                }
                auto compiled = base::remote_context_pattern(pattern);
                // A pattern that fails to compile is kept as an empty optional, so it still has an
                // index and is not compiled again for the next entry that names it.
                patterns_.emplace_back(pattern, compiled ? std::optional(std::move(*compiled)) : std::nullopt);
            }
        }
    };
    add(tables.allowed);
    add(tables.denied);
    // `verdicts_[i]` belongs to `patterns_[i]`, so the size is set once both tables have been
    // collected.
    verdicts_.resize(patterns_.size());
}

bool AccessPolicy::remote_matches(std::size_t pattern, const std::string& url) const {
    constexpr std::size_t kRememberedUrls = 64;
    const std::lock_guard lock(verdicts_mutex_);
    auto& verdicts = verdicts_[pattern];
    if (const auto it = verdicts.find(url); it != verdicts.end()) return it->second;
    const auto& compiled = patterns_[pattern].second;
    const bool matches = compiled && compiled->test(url);
    // A full map is emptied rather than trimmed: the 65th distinct URL clears the 64 remembered
    // ones and becomes the first of a new set.
    if (verdicts.size() >= kRememberedUrls) verdicts.clear();
    verdicts.emplace(url, matches);
    return matches;
}

bool AccessPolicy::context_matches(const config::ExecutionContext& context, const RequestOrigin& origin) const {
    // Local entries match local pages only, and remote entries never match a local page, whatever
    // their pattern.
    if (context.kind == config::ExecutionContext::Kind::local) return origin.local;
    if (origin.local) return false;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (patterns_[i].first == context.url_pattern) return remote_matches(i, origin.url);
    }
    return false;
}

namespace {

const std::vector<config::AllowedCommandEntry>* entries_of(const config::CommandTable& table,
                                                           std::string_view command) {
    for (const auto& [name, entries] : table) {
        if (name == command) return &entries;
    }
    return nullptr;
}

bool any_glob(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return base::glob_match(p, label); });
}

}  // namespace

std::optional<ResolvedEntries> AccessPolicy::resolve(const AccessQuery& query) const {
    if (const auto* denials = entries_of(tables_->denied, query.command)) {
        for (const auto& entry : *denials) {
            // One denial whose context matches is enough, whatever the window or web view; labels
            // are compared for grants only.
            if (context_matches(entry.context, query.origin)) return std::nullopt;
        }
    }
    const auto* allowed = entries_of(tables_->allowed, query.command);
    if (allowed == nullptr) return std::nullopt;
    ResolvedEntries result;
    for (const auto& entry : *allowed) {
        if (!context_matches(entry.context, query.origin)) continue;
        // Either label suffices: an entry with windows "main" and no webviews applies to any web
        // view in that window.
        if (any_glob(entry.webviews, query.webview_label) || any_glob(entry.windows, query.window_label)) {
            result.push_back(&entry);
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}
std::string plugin_not_found_text(std::string_view plugin) { return "plugin " + std::string(plugin) + " not found"; }
std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

GateDecision RequestGate::decide(const AccessQuery& query) const {
    const auto entries = policy_.resolve(query);
    const auto plugin_command = parse_plugin_command(query.command);
    // A local page may call application commands without a grant as long as the tables hold no
    // permissions for such commands. Plugin commands do not get this exemption.
    const bool skip_check = query.origin.local && !plugin_command && !policy_.has_app_command_permissions();
    // Checked before the plugin lookup, so a command without a grant gets the same text whether or
    // not it exists.
    if (!skip_check && !entries && query.command != kChannelFetchCommand) {
        return Refusal{not_allowed_text(query.command)};
    }
    if (!plugin_command) return ApplicationDispatch{std::string(query.command)};
    const Plugin* plugin = plugins_->find(plugin_command->plugin);
    if (plugin == nullptr) return Refusal{plugin_not_found_text(plugin_command->plugin)};
    const Command* command = plugin->find(plugin_command->command);
    if (command == nullptr) return Refusal{command_not_found_text(plugin_command->command)};
    // Entries can be missing here only for `kChannelFetchCommand`, since plugin commands do not
    // skip the check; its handler then gets an empty list.
    return PluginDispatch{plugin, command, entries.value_or(ResolvedEntries{})};
}

}  // namespace cvn::bridge
