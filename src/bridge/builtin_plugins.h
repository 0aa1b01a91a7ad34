#pragma once
// The plugins built into the bridge: windows, web views, menus, the tray, paths, the application,
// images, resources and events, which the page API calls but the capability grants none of, and
// the channel-data fetch. The path, event and window plugins bring page scripts of their own.

#include <memory>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "bridge/plugin.h"
#include "platform/backend.h"

namespace cvn::bridge {

class BuiltinPlugins {
public:
    BuiltinPlugins();
    BuiltinPlugins(const BuiltinPlugins&) = delete;
    BuiltinPlugins& operator=(const BuiltinPlugins&) = delete;

    void add_to(PluginDirectory& directory) const;
    // The one event system of the bridge, which the event plugin serves.
    const std::shared_ptr<EventSystem>& events() const { return events_; }

private:
    std::shared_ptr<EventSystem> events_ = std::make_shared<EventSystem>();
    std::vector<Plugin> plugins_;
};

// The scripts of the path, event and window plugins, in that order; the path plugin's publishes
// the system's path syntax.
std::vector<std::string> builtin_plugin_scripts(const platform::PathSyntax& paths);

}  // namespace cvn::bridge
