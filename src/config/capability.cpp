/*
 * Builds the tables that say which command may be called from which origin and window. Each
 * command name is paired with a list of entries, and the order of the arrays becomes the table
 * order, with test commands after the regular ones. The denied table and the per-command scopes
 * stay empty.
 */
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

// Granted in test builds to the service's test pages alone, so that what the product refuses can
// still be tested end to end in the same build.
constexpr std::array kTestCommands = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:cvn_test|flush",
    "plugin:cvn_test|held",
    "plugin:cvn_test|notifications_waiting",
    "plugin:cvn_test|stash",
    "plugin:cvn_test|stream",
};

}  // namespace

CapabilityTables shipped_capability(std::string_view service_host, bool test_grants) {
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
    if (test_grants) {
        const std::vector<AllowedCommandEntry> test_pages = {
            {.context = {ExecutionContext::Kind::remote,
                         "https://" + std::string(service_host) + std::string(kTestPagesPath) + "*"},
             .windows = {"main"},
             .webviews = {},
             .scope = {}},
        };
        for (const char* command : kTestCommands) tables.allowed.emplace_back(command, test_pages);
    }
    // The key is the plugin name as it stands in commands such as "plugin:opener|open_url". Each
    // element is a separate JSON text.
    tables.service_scopes["opener"] = ScopeLists{
        .allow = {R"({"url":"mailto:*"})", R"({"url":"tel:*"})", R"({"url":"http://*"})", R"({"url":"https://*"})"},
        .deny = {},
    };
    return tables;
}

}  // namespace cvn::config
