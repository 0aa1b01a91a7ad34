#include "services/notification/notification_service.h"

#include <string>

#include "bridge/command_args.h"

namespace cvn::services {
namespace {

// The commands themselves come with the notification service proper.
void not_yet(bridge::Invocation invocation, bridge::Resolver resolver) {
    resolver.reject("notification command " + invocation.command + " is not available yet");
}

// notify's one argument is read already, so argument errors reach the page as they will later.
void notify(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    if (auto options = args.required<base::JsonValue>("options"); !options) {
        resolver.reject(options.error().message);
        return;
    }
    not_yet(std::move(invocation), std::move(resolver));
}

}  // namespace

NotificationService::NotificationService()
    : plugin_(name(),
              {{"is_permission_granted", not_yet},
               {"notify", notify},
               {"register_action_types", not_yet},
               {"register_listener", not_yet},
               {"remove_active", not_yet},
               {"remove_listener", not_yet},
               {"request_permission", not_yet}},
              // Granted by the default permission set; the page library never calls them on a
              // desktop, so they fail as unknown commands.
              {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
               "list_channels", "permission_state", "show"}) {}

Result<void> NotificationService::initialise(app::Application& /*app*/) { return {}; }

}  // namespace cvn::services
