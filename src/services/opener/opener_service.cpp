#include "services/opener/opener_service.h"

#include <string>

namespace cvn::services {
namespace {

// The commands themselves come with the link opener proper.
void not_yet(bridge::Invocation invocation, bridge::Resolver resolver) {
    resolver.reject("opener command " + invocation.command + " is not available yet");
}

}  // namespace

OpenerService::OpenerService()
    : plugin_(name(), {{"open_url", not_yet}, {"open_path", not_yet}, {"reveal_item_in_dir", not_yet}}) {}

Result<void> OpenerService::initialise(app::Application& /*app*/) { return {}; }

}  // namespace cvn::services
