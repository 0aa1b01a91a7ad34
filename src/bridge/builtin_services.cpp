/*
 * Keeps a table of named services with their command names, finds a service by name and answers
 * its commands. Each command ends in a rejection, with a text that tells the cases apart: a
 * command that isn't available, a channel fetch without its header, or one whose data isn't found.
 */
#include "bridge/builtin_services.h"

#include <algorithm>
#include <string>

namespace cvn::bridge {

// An exact, case-sensitive search. It is linear, which suffices for lists of at most twelve names.
bool BuiltinService::handles(std::string_view command) const {
    return std::find(commands_.begin(), commands_.end(), command) != commands_.end();
}

void BuiltinService::invoke(Invocation invocation, Resolver resolver) {
    // Reached only if a capability granted the command; none does.
    resolver.reject("command " + invocation.command + " of plugin " + std::string(name_) + " is not available");
}

// Only the presence of the header is checked, not its value: any identifier gets the "not found"
// answer.
void ChannelService::invoke(Invocation invocation, Resolver resolver) {
    if (find_header(invocation.request.headers, kChannelIdHeader) == nullptr) {
        resolver.reject(std::string(kMissingChannelIdText));
        return;
    }
    resolver.reject(std::string(kChannelDataNotFoundText));
}

BuiltinServices::BuiltinServices() {
    // Names and commands are stored as views, so they must be literals or otherwise outlive the
    // services.
    const auto add = [this](std::string_view name, std::vector<std::string_view> commands) {
        services.push_back(std::make_unique<BuiltinService>(name, std::move(commands)));
    };
    add("window", {"show", "hide", "close", "minimize", "maximize", "unmaximize", "set_focus", "set_title",
                   "set_size", "start_dragging", "toggle_maximize", "get_all_windows"});
    add("webview", {"create_webview", "create_webview_window", "get_all_webviews", "set_webview_focus",
                    "webview_close", "print"});
    add("menu", {"new", "append", "popup", "set_as_app_menu", "set_as_window_menu"});
    add("tray", {"new", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_visible"});
    add("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                 "is_absolute"});
    add("app", {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon"});
    add("image", {"new", "from_bytes", "from_path", "rgba", "size"});
    add("resources", {"close"});
    add("event", {"listen", "unlisten", "emit", "emit_to"});
}

// The channel service is a member outside the vector, so it is matched first. The pointer returned
// stays owned by this object, and is null for an unknown name.
CommandService* BuiltinServices::find(std::string_view name) {
    if (name == "__channel__") return &channel;
    for (auto& service : services) {
        if (service->name() == name) return service.get();
    }
    return nullptr;
}

}  // namespace cvn::bridge
