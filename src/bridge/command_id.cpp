/*
 * Splits a plugin command's identifier without copying, so the views returned last only as long as
 * the identifier's characters.
 */
#include "bridge/command_id.h"

namespace cvn::bridge {

std::optional<PluginCommand> parse_plugin_command(std::string_view identifier) {
    if (!identifier.starts_with(kPluginPrefix)) return std::nullopt;
    identifier.remove_prefix(kPluginPrefix.size());
    const auto bar = identifier.find('|');
    if (bar == std::string_view::npos) return PluginCommand{identifier, {}};
    std::string_view command = identifier.substr(bar + 1);
    // "plugin:store|get|x" gives "store" and "get"; the rest is ignored.
    command = command.substr(0, command.find('|'));
    return PluginCommand{identifier.substr(0, bar), command};
}

}  // namespace cvn::bridge
