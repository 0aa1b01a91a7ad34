#include "bridge/command_id.h"

namespace cvn::bridge {

std::optional<ServiceCommand> parse_service_command(std::string_view identifier) {
    if (!identifier.starts_with(kPluginPrefix)) return std::nullopt;
    identifier.remove_prefix(kPluginPrefix.size());
    const auto bar = identifier.find('|');
    if (bar == std::string_view::npos) return ServiceCommand{identifier, {}};
    std::string_view command = identifier.substr(bar + 1);
    command = command.substr(0, command.find('|'));
    return ServiceCommand{identifier.substr(0, bar), command};
}

}  // namespace cvn::bridge
