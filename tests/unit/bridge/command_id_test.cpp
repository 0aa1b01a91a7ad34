/*
 * Checks how a command name is split: without the plugin prefix there is no result, without a bar
 * the command is empty, and text after a second bar is dropped.
 */
#include "bridge/command_id.h"

#include <gtest/gtest.h>

namespace cvn::bridge {
namespace {

TEST(CommandId, SplitsServiceAndCommand) {
    EXPECT_FALSE(parse_plugin_command("do_something"));
    auto c = parse_plugin_command("plugin:notification|notify");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->plugin, "notification");
    EXPECT_EQ(c->command, "notify");
    c = parse_plugin_command("plugin:opener");
    EXPECT_EQ(c->plugin, "opener");
    EXPECT_EQ(c->command, "");
    c = parse_plugin_command("plugin:a|b|c");
    EXPECT_EQ(c->plugin, "a");
    EXPECT_EQ(c->command, "b");
}

}  // namespace
}  // namespace cvn::bridge
