#pragma once
// Which commands pages may call: the resolved tables of the one capability the program ships.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::config {

struct ExecutionContext {
    enum class Kind { local, remote };
    Kind kind = Kind::local;
    std::string url_pattern;  // remote only: URL Pattern constructor string
    bool operator==(const ExecutionContext&) const = default;
};

struct AllowedCommandEntry {
    ExecutionContext context;
    std::vector<std::string> windows;   // glob patterns over window labels
    std::vector<std::string> webviews;  // glob patterns over web-view labels
    std::optional<std::string> scope;
    bool operator==(const AllowedCommandEntry&) const = default;
};

// Allow and deny lists of scope objects, each kept as its JSON text.
struct ScopeLists {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

using CommandTable = std::vector<std::pair<std::string, std::vector<AllowedCommandEntry>>>;

struct CapabilityTables {
    CommandTable allowed;  // in table order
    CommandTable denied;
    std::map<std::string, ScopeLists, std::less<>> command_scopes;
    std::map<std::string, ScopeLists, std::less<>> service_scopes;
    bool has_app_command_permissions = false;
};

// Pages under this path of the service host may call the test commands, in test builds only.
inline constexpr std::string_view kTestPagesPath = "/__test/";

// The shipped capability: the notification and opener defaults for the window "main", local pages
// and `https://<service_host>/*`; with `test_grants`, also the test commands for the window "main"
// and `https://<service_host>/__test/*` only.
CapabilityTables shipped_capability(std::string_view service_host, bool test_grants = false);

}  // namespace cvn::config
