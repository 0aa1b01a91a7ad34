#include "bridge/builtin_plugins.h"

#include <string>

#include "base/json.h"
#include "base/tokens.h"
#include "bridge/channel_plugin.h"
#include "bridge/event_plugin.h"
#include "page_scripts.h"

namespace cvn::bridge {
namespace {

// Commands that the page API names and no capability grants: reached only if one did.
Plugin unavailable(std::string_view name, std::initializer_list<std::string_view> commands) {
    std::vector<Command> table;
    for (std::string_view command : commands) {
        // The handler keeps `name` as a view, so the text behind it must outlive the plugin. The
        // constructor passes string literals, which last for the whole program.
        table.push_back({command, [name](Invocation invocation, Resolver resolver) {
                             resolver.reject("command " + invocation.command + " of plugin " + std::string(name) +
                                             " is not available");
                         }});
    }
    return Plugin(name, std::move(table));
}

}  // namespace

BuiltinPlugins::BuiltinPlugins() {
    plugins_.push_back(
        unavailable("window", {"show", "hide", "close", "minimize", "maximize", "unmaximize", "set_focus", "set_title",
                               "set_size", "start_dragging", "toggle_maximize", "get_all_windows"}));
    plugins_.push_back(unavailable("webview", {"create_webview", "create_webview_window", "get_all_webviews",
                                               "set_webview_focus", "webview_close", "print"}));
    plugins_.push_back(unavailable("menu", {"new", "append", "popup", "set_as_app_menu", "set_as_window_menu"}));
    plugins_.push_back(
        unavailable("tray", {"new", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_visible"}));
    plugins_.push_back(unavailable("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                            "basename", "is_absolute"}));
    plugins_.push_back(
        unavailable("app", {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon"}));
    plugins_.push_back(unavailable("image", {"new", "from_bytes", "from_path", "rgba", "size"}));
    plugins_.push_back(unavailable("resources", {"close"}));
    plugins_.push_back(event_plugin(events_));
    plugins_.push_back(channel_plugin());
}

// Leaves `plugins_` unchanged, so the same set can be added to more than one directory.
void BuiltinPlugins::add_to(PluginDirectory& directory) const {
    for (const Plugin& plugin : plugins_) directory.add(plugin);
}

std::vector<std::string> builtin_plugin_scripts(const platform::PathSyntax& paths) {
    std::string separator;
    base::append_json_string(separator, paths.separator);
    std::string delimiter;
    base::append_json_string(delimiter, paths.delimiter);
    std::string path = base::fill_tokens(
        scripts::kBridgePathPlugin, {{"__CVN_PATH_SEPARATOR__", separator}, {"__CVN_PATH_DELIMITER__", delimiter}});
    return {std::move(path), std::string(scripts::kBridgeEventPlugin), std::string(scripts::kBridgeWindowPlugin)};
}

}  // namespace cvn::bridge
