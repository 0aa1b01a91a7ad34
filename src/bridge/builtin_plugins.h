#pragma once
// The plugins built into the bridge: windows, web views, menus, the tray, paths, the application,
// images, resources and events, which the page API calls but the capability grants none of, and
// the channel-data fetch.

#include <vector>

#include "bridge/plugin.h"

namespace cvn::bridge {

inline constexpr std::string_view kChannelPlugin = "__channel__";
inline constexpr std::string_view kChannelIdHeader = "Cvn-Channel-Id";
inline constexpr std::string_view kMissingChannelIdText = "missing channel id header";
inline constexpr std::string_view kChannelDataNotFoundText = "data not found";

class BuiltinPlugins {
public:
    BuiltinPlugins();
    BuiltinPlugins(const BuiltinPlugins&) = delete;
    BuiltinPlugins& operator=(const BuiltinPlugins&) = delete;

    void add_to(PluginDirectory& directory) const;

private:
    std::vector<Plugin> plugins_;
};

}  // namespace cvn::bridge
