/*
 * Finds plugins and commands by linear search, where the first match wins, and checks granted
 * identifiers against them. The pointers returned lead to the plugins themselves or into their
 * command tables, so they must not outlive those.
 */
#include "bridge/plugin.h"

#include <algorithm>

#include "bridge/command_id.h"

namespace cvn::bridge {

const Command* Plugin::find(std::string_view command) const {
    const auto it =
        std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.name == command; });
    return it == commands_.end() ? nullptr : &*it;
}

bool Plugin::lists_unserved(std::string_view command) const {
    return std::find(unserved_.begin(), unserved_.end(), command) != unserved_.end();
}

const Plugin* PluginDirectory::find(std::string_view name) const {
    const auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const Plugin* p) { return p->name() == name; });
    return it == plugins_.end() ? nullptr : *it;
}

std::vector<std::string> unaccounted_grants(const config::CapabilityTables& tables, const PluginDirectory& plugins) {
    std::vector<std::string> missing;
    for (const auto& [identifier, entries] : tables.allowed) {
        const auto command = parse_plugin_command(identifier);
        if (!command) continue;  // an application command: no plugin serves those
        const Plugin* plugin = plugins.find(command->plugin);
        // A grant for an unknown plugin is reported too. Listing a command as unserved only keeps
        // it out of this result; `Plugin::find` still returns null for it.
        if (plugin == nullptr ||
            (plugin->find(command->command) == nullptr && !plugin->lists_unserved(command->command))) {
            missing.push_back(identifier);
        }
    }
    return missing;
}

}  // namespace cvn::bridge
