#pragma once
// Command identifiers: "plugin:" + service name + "|" + command name for service commands; anything
// without the prefix is an application command.

#include <optional>
#include <string_view>

namespace cvn::bridge {

inline constexpr std::string_view kPluginPrefix = "plugin:";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

struct ServiceCommand {
    std::string_view service;
    std::string_view command;  // up to the next "|" or the end; empty when there is no "|"
};

// The service and command of a service command; nothing for an application command.
std::optional<ServiceCommand> parse_service_command(std::string_view identifier);

}  // namespace cvn::bridge
