// Prints the scripts the program gives every document, as JSON, for an invoke key of the caller's
// choosing: {"main": [...], "world": [...], "builtinCommands": {...}}, each list in the order the
// web view adds them (the page's world, its services' scripts among them, and the bridge's own
// world), and the commands of each built-in plugin. The page-script tests run exactly these. With
// --listen or --emit it prints the script the event system sends a document for a new listener or
// for an emission instead.
//
//   cvn_page_scripts INVOKE_KEY
//   cvn_page_scripts --listen EVENT EVENT_ID TARGET_JSON HANDLER
//   cvn_page_scripts --emit EVENT PAYLOAD_JSON EVENT_ID...

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "bridge/bridge.h"
#include "bridge/builtin_plugins.h"
#include "bridge/events.h"
#include "config/config.h"
#include "page_scripts.h"
#include "platform/backend.h"
#include "services/notification/notification_service.h"
#include "webview/document_scripts.h"

namespace {

int print(const std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int event_script(int argc, char** argv) {
    const std::string_view mode = argv[1];
    if (mode == "--listen" && argc == 6) {
        cvn::bridge::EventTarget target;
        const auto json = cvn::base::parse_json(argv[4]);
        if (!json || !decode_arg(*json, target)) return 2;
        return print(cvn::bridge::listen_script(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])), target,
                                                static_cast<std::uint32_t>(std::stoul(argv[5]))));
    }
    if (mode == "--emit" && argc >= 4) {
        const auto payload = cvn::base::parse_json(argv[3]);
        if (!payload) return 2;
        std::vector<std::uint32_t> ids;
        for (int i = 4; i < argc; ++i) ids.push_back(static_cast<std::uint32_t>(std::stoul(argv[i])));
        return print(cvn::bridge::emit_script(argv[2], *payload, ids));
    }
    std::fprintf(stderr, "usage: %s INVOKE_KEY | --listen EVENT ID TARGET HANDLER | --emit EVENT PAYLOAD ID...\n",
                 argv[0]);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return event_script(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INVOKE_KEY\n", argv[0]);
        return 2;
    }
    const auto backend = cvn::platform::make_backend();
    const cvn::config::Config config = cvn::config::build_config(*backend).value();
    const cvn::bridge::Bridge bridge(config.capability, argv[1],
                                     {.plugins = {},
                                      .diagnostic = {},
                                      .post_to_main = {},
                                      .paths = backend->path_syntax(),
                                      .scheme_urls = backend->web_engine().scheme_urls});
    cvn::platform::DocumentScriptSources sources = cvn::webview::script_sources(config, config.windows.front());
    sources.bridge = bridge.scripts();
    sources.message_shim = cvn::scripts::kBackendLinuxWebMessageShim;
    sources.service_scripts = {cvn::services::NotificationService().page_script()};

    cvn::base::JsonArray main_world;
    for (const auto& script : cvn::webview::document_start_scripts(sources)) main_world.emplace_back(script.text);
    cvn::base::JsonArray bridge_world{cvn::base::JsonValue(sources.bridge.world),
                                      cvn::base::JsonValue(std::string(cvn::scripts::kBackendLinuxWebMessageWorld))};
    const cvn::bridge::BuiltinPlugins builtins;
    cvn::bridge::PluginDirectory directory;
    builtins.add_to(directory);
    cvn::base::JsonObject commands;
    for (std::string_view name : {"window", "webview", "menu", "tray", "path", "app", "image", "resources", "event"}) {
        cvn::base::JsonArray list;
        for (const auto& command : directory.find(name)->commands()) list.emplace_back(std::string(command.name));
        commands.emplace_back(std::string(name), cvn::base::JsonValue(std::move(list)));
    }
    return print(cvn::base::to_json(
        cvn::base::JsonValue(cvn::base::JsonObject{{"main", cvn::base::JsonValue(std::move(main_world))},
                                                   {"world", cvn::base::JsonValue(std::move(bridge_world))},
                                                   {"builtinCommands", cvn::base::JsonValue(std::move(commands))}})));
}
