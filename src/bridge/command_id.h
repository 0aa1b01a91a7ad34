#pragma once
// Command identifiers: "plugin:" + plugin name + "|" + command name for plugin commands; anything
// without the prefix is an application command.

#include <optional>
#include <string_view>

namespace cvn::bridge {

inline constexpr std::string_view kPluginPrefix = "plugin:";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

struct PluginCommand {
    std::string_view plugin;
    std::string_view command;  // up to the next "|" or the end; empty when there is no "|"
};

// The plugin and command of a plugin command; nothing for an application command.
std::optional<PluginCommand> parse_plugin_command(std::string_view identifier);

}  // namespace cvn::bridge
