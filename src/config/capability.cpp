#include "config/capability.h"

#include <array>

namespace cvn::config {
namespace {

// Granted by the notification and opener default permission sets, in table order.
constexpr std::array kGrantedCommands = {
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|remove_listener",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
};

}  // namespace

CapabilityTables shipped_capability(std::string_view service_host) {
    const std::vector<AllowedCommandEntry> entries = {
        {.context = {ExecutionContext::Kind::local, {}}, .windows = {"main"}, .webviews = {}, .scope = {}},
        {.context = {ExecutionContext::Kind::remote, "https://" + std::string(service_host) + "/*"},
         .windows = {"main"},
         .webviews = {},
         .scope = {}},
    };
    CapabilityTables tables;
    for (const char* command : kGrantedCommands) {
        tables.allowed.emplace_back(command, entries);
    }
    tables.service_scopes["opener"] = ScopeLists{
        .allow = {R"({"url":"mailto:*"})", R"({"url":"tel:*"})", R"({"url":"http://*"})", R"({"url":"https://*"})"},
        .deny = {},
    };
    return tables;
}

}  // namespace cvn::config
