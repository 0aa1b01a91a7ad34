#include "services/opener/opener_service.h"

#include <string>

namespace cvn::services {

Result<void> OpenerService::initialise(app::Application& /*app*/) { return {}; }

bool OpenerService::handles(std::string_view command) const {
    return command == "open_url" || command == "open_path" || command == "reveal_item_in_dir";
}

void OpenerService::invoke(bridge::Invocation invocation, bridge::Resolver resolver) {
    // The commands themselves come with the link opener proper.
    resolver.reject("opener command " + invocation.command + " is not available yet");
}

}  // namespace cvn::services
