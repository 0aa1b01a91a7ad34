// Process entry: assemble the application in a fixed order, build it, run its event loop.

#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/fatal.h"
#include "config/config.h"
#include "platform/system.h"
#include "services/notification/notification_service.h"
#include "services/opener/opener_service.h"
#include "shell/single_instance_service.h"
#include "shell/tray.h"
#include "shell/window_control.h"

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Building the configuration touches the icon decoder, which may need a deep stack; it never runs on
// the main thread.
cvn::config::Config build_config_on_worker() {
    std::optional<cvn::config::Config> config;
    auto started = cvn::platform::run_on_thread("config", kConfigThreadStack, [&] { config = cvn::config::build_config(); });
    if (!started) {
        cvn::app::fatal(std::string(cvn::app::kThreadFailedMessage) + ": " + started.error().message);
    }
    return std::move(*config);
}

}  // namespace

int main() {
    cvn::app::Builder builder;
    builder.service(std::make_unique<cvn::shell::SingleInstanceService>())
        .service(std::make_unique<cvn::services::NotificationService>())
        .service(std::make_unique<cvn::services::OpenerService>());
    builder.setup(cvn::shell::setup_tray).on_window_event(cvn::shell::on_window_event);

    auto app = builder.build(build_config_on_worker());
    if (!app) cvn::app::fatal(std::string(cvn::app::kBuildFailedMessage) + ": " + app.error().message);
    return (*app)->run();
}
