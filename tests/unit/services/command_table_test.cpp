// The grants of the shipped capability and the commands the program serves can never drift apart:
// each granted command is served, or its plugin lists it as knowingly unserved.

#include <gtest/gtest.h>

#include "bridge/builtin_plugins.h"
#include "bridge/plugin.h"
#include "config/capability.h"
#include "services/notification/notification_service.h"
#include "services/opener/opener_service.h"
#include "test_commands/test_plugin.h"

namespace cvn::services {
namespace {

struct ProgramPlugins {
    NotificationService notification;
    OpenerService opener;
    bridge::BuiltinPlugins builtins;
    bridge::PluginDirectory directory;

    ProgramPlugins() {
        builtins.add_to(directory);
        directory.add(*notification.plugin());
        directory.add(*opener.plugin());
    }
};

TEST(CommandTables, EveryGrantedCommandIsServedOrListedAsUnserved) {
    const ProgramPlugins plugins;
    const config::CapabilityTables shipped = config::shipped_capability("mail.corvinelle.example");
    EXPECT_EQ(bridge::unaccounted_grants(shipped, plugins.directory), std::vector<std::string>{});
    // The test grants against the program as a test build has it: with the test commands.
    const test_commands::TestPlugin test_commands;
    bridge::PluginDirectory test_build = plugins.directory;
    test_build.add(*test_commands.plugin());
    const config::CapabilityTables tests = config::shipped_capability("mail.corvinelle.example", true);
    EXPECT_EQ(bridge::unaccounted_grants(tests, test_build), std::vector<std::string>{});
    EXPECT_FALSE(bridge::unaccounted_grants(tests, plugins.directory).empty());

    // A grant for a command nobody serves, or for a plugin that does not exist, is caught.
    config::CapabilityTables drifted = shipped;
    drifted.allowed.emplace_back("plugin:opener|open_everything", shipped.allowed.front().second);
    drifted.allowed.emplace_back("plugin:clipboard|read_text", shipped.allowed.front().second);
    drifted.allowed.emplace_back("an_application_command", shipped.allowed.front().second);
    EXPECT_EQ(bridge::unaccounted_grants(drifted, plugins.directory),
              (std::vector<std::string>{"plugin:opener|open_everything", "plugin:clipboard|read_text"}));
}

TEST(CommandTables, AServedCommandIsNeverAlsoListedAsUnserved) {
    const ProgramPlugins plugins;
    for (const bridge::Plugin* plugin : {plugins.notification.plugin(), plugins.opener.plugin()}) {
        for (const bridge::Command& command : plugin->commands()) {
            EXPECT_FALSE(plugin->lists_unserved(command.name)) << plugin->name() << "|" << command.name;
            EXPECT_TRUE(command.run) << plugin->name() << "|" << command.name;
        }
    }
}

}  // namespace
}  // namespace cvn::services
