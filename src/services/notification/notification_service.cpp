#include "services/notification/notification_service.h"

#include <array>
#include <string>

#include "bridge/command_args.h"

namespace cvn::services {
namespace {

constexpr std::array<std::string_view, 7> kCommands = {
    "is_permission_granted", "notify", "register_action_types", "register_listener",
    "remove_active", "remove_listener", "request_permission"};

}  // namespace

Result<void> NotificationService::initialise(app::Application& /*app*/) { return {}; }

bool NotificationService::handles(std::string_view command) const {
    for (std::string_view known : kCommands) {
        if (known == command) return true;
    }
    return false;
}

void NotificationService::invoke(bridge::Invocation invocation, bridge::Resolver resolver) {
    if (invocation.command == "notify") {
        // notify's one argument is read already, so argument errors reach the page as they will later.
        const bridge::CommandArgs args(invocation.command, invocation.request.payload);
        if (auto options = args.required<base::JsonValue>("options"); !options) {
            resolver.reject(options.error().message);
            return;
        }
    }
    // The commands themselves come with the notification service proper.
    resolver.reject("notification command " + invocation.command + " is not available yet");
}

}  // namespace cvn::services
