#pragma once
// Who may call what. Every page request names a command; the gate resolves it against the
// capability tables for the requesting window, web view and origin, then routes it to a plugin.
// The tables never change after start, so reading them takes no lock, and none is held while a command
// runs; only the remembered pattern verdicts are guarded, for the moment of a lookup.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/url.h"
#include "base/url_pattern.h"
#include "config/capability.h"
#include "webview/local_scheme.h"

namespace cvn::bridge {

class Plugin;
class PluginDirectory;
struct Command;

// Where a request comes from: the application's own local pages, or any other (remote) page.
struct RequestOrigin {
    bool local = false;
    std::string url;  // the requesting page's URL
};

using webview::SchemeUrlForm;

// A page URL is local when it belongs to one of the web view's custom schemes.
bool is_local_url(const base::Url& url, const std::vector<std::string>& custom_schemes, SchemeUrlForm form);
RequestOrigin classify_origin(std::string_view page_url, const std::vector<std::string>& custom_schemes,
                              SchemeUrlForm form);

// classify_origin for one web view's requests, which nearly always come from the page they came
// from last time: that answer is kept. Not for use from more than one thread.
class OriginClassifier {
public:
    OriginClassifier(std::vector<std::string> custom_schemes, SchemeUrlForm form)
        : custom_schemes_(std::move(custom_schemes)), form_(form) {}
    const RequestOrigin& classify(std::string_view page_url);

private:
    std::vector<std::string> custom_schemes_;
    SchemeUrlForm form_;
    std::optional<RequestOrigin> last_;
};

struct AccessQuery {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    const RequestOrigin& origin;
};

using ResolvedEntries = std::vector<const config::AllowedCommandEntry*>;

class AccessPolicy {
public:
    explicit AccessPolicy(const config::CapabilityTables& tables);

    // The matching allowed entries in table order, or nothing when the command may not run.
    std::optional<ResolvedEntries> resolve(const AccessQuery& query) const;
    bool has_app_command_permissions() const { return tables_->has_app_command_permissions; }

private:
    bool context_matches(const config::ExecutionContext& context, const RequestOrigin& origin) const;

    bool remote_matches(std::size_t pattern, const std::string& url) const;

    const config::CapabilityTables* tables_;
    // Remote patterns compiled once; a pattern that does not compile matches nothing.
    std::vector<std::pair<std::string, std::optional<base::UrlPattern>>> patterns_;
    // A page asks from the same few URLs again and again; each pattern remembers its verdicts for
    // a bounded number of them, so most requests skip parsing and matching.
    mutable std::mutex verdicts_mutex_;
    mutable std::vector<std::unordered_map<std::string, bool>> verdicts_;
};

// Texts with which a refused request fails.
std::string not_allowed_text(std::string_view command);
std::string plugin_not_found_text(std::string_view plugin);
std::string command_not_found_text(std::string_view command);

struct Refusal {
    std::string text;
};
struct PluginDispatch {
    const Plugin* plugin;
    const Command* command;
    ResolvedEntries entries;
};
struct ApplicationDispatch {
    std::string command;
};
using GateDecision = std::variant<Refusal, PluginDispatch, ApplicationDispatch>;

class RequestGate {
public:
    // `plugins` is read, not copied: it outlives the gate.
    RequestGate(const config::CapabilityTables& tables, const PluginDirectory& plugins)
        : policy_(tables), plugins_(&plugins) {}

    // Decides one request; an application command that passes still has to find a handler
    // (this program has none: `command_not_found_text` of the full identifier).
    GateDecision decide(const AccessQuery& query) const;

private:
    AccessPolicy policy_;
    const PluginDirectory* plugins_;
};

}  // namespace cvn::bridge
