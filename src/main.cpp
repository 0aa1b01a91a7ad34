// Process entry: assemble the application in a fixed order, build it, run its event loop.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/fatal.h"
#include "bridge/bridge.h"
#include "bridge/invoke_key.h"
#include "config/config.h"
#include "platform/backend.h"
#include "services/downloads/download_service.h"
#include "services/notification/notification_service.h"
#include "services/opener/opener_service.h"
#include "shell/single_instance_service.h"
#include "shell/tray.h"
#include "shell/window_control.h"
#ifdef CVN_TEST_COMMANDS
#include "test_commands/test_plugin.h"
#endif

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Building the configuration touches the icon decoder, which may need a deep stack; it never runs on
// the main thread. A configuration that cannot be built is fatal there, where it was found.
cvn::config::Config build_config_on_worker(cvn::platform::Backend& backend) {
    std::optional<cvn::config::Config> config;
    auto started = backend.run_on_thread("config", kConfigThreadStack, [&] {
        auto built = cvn::config::build_config(backend);
        if (!built) cvn::app::fatal(built.error().message, built.error().where);
        config = std::move(*built);
    });
    if (!started) {
        cvn::app::fatal(std::string(cvn::app::kThreadFailedMessage) + ": " + started.error().message);
    }
    return std::move(*config);
}

// The bridge serves the commands of the application's services besides its own, and in a test build
// the test commands (`extra`, which outlive the bridge).
void attach_bridge(cvn::app::Application& app, std::string invoke_key, std::vector<const cvn::bridge::Plugin*> extra) {
    cvn::bridge::BridgeHost host{
        .plugins = {},
        .diagnostic =
            [](std::string_view line) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
                std::fflush(stderr);
            },
        .post_to_main =
            [&backend = app.backend()](std::function<void()> task) { backend.post_to_main_later(std::move(task)); },
        .paths = app.backend().path_syntax(),
        .fill_random = [&backend = app.backend()](std::span<std::uint8_t> out) { return backend.fill_random(out); },
        .scheme_urls = app.backend().web_engine().scheme_urls,
        .read_off_main = {},
        .own_world = app.backend().web_engine().bridge_world,
    };
    for (const auto& service : app.services()) {
        if (const cvn::bridge::Plugin* plugin = service->plugin()) host.plugins.push_back(plugin);
    }
    host.plugins.insert(host.plugins.end(), extra.begin(), extra.end());
    auto bridge =
        std::make_shared<cvn::bridge::Bridge>(app.config().capability, std::move(invoke_key), std::move(host));
    auto scripts = bridge->scripts();
    auto events = bridge->events();
    app.set_bridge(std::move(bridge), std::move(scripts), std::move(events));
}

}  // namespace

int main() {
    const auto backend = cvn::platform::make_backend();
    cvn::app::set_fatal_backend(backend.get());
    // Drawn before anything else, so that no window can exist without it.
    auto invoke_key = cvn::bridge::generate_invoke_key(*backend);
    if (!invoke_key) cvn::app::fatal(std::string(cvn::app::kBuildFailedMessage) + ": " + invoke_key.error().message);

    cvn::app::Builder builder(*backend);
    builder.service(std::make_unique<cvn::shell::SingleInstanceService>())
        .service(std::make_unique<cvn::services::NotificationService>())
        .service(std::make_unique<cvn::services::OpenerService>())
        .service(std::make_unique<cvn::services::DownloadService>());
    builder.setup(cvn::shell::setup_tray).on_window_event(cvn::shell::on_window_event);

    std::vector<const cvn::bridge::Plugin*> test_plugins;
#ifdef CVN_TEST_COMMANDS
    // Made before the application and gone after it, while the backend that its later messages go
    // through is still there.
    const cvn::test_commands::TestPlugin test_commands(backend.get());
    test_plugins.push_back(test_commands.plugin());
#endif
    auto app = builder.build(build_config_on_worker(*backend));
    if (!app) cvn::app::fatal(std::string(cvn::app::kBuildFailedMessage) + ": " + app.error().message);
    attach_bridge(**app, std::move(*invoke_key), std::move(test_plugins));
    return (*app)->run();
}
