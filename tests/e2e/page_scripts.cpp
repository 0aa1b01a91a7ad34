// Prints the scripts the program gives every document, as JSON, for an invoke key of the caller's
// choosing: {"main": [...], "world": [...]}, each list in the order the web view adds them (the
// page's world, and the bridge's own world). The page-script tests run exactly these.

#include <cstdio>
#include <string>

#include "base/json.h"
#include "bridge/bridge.h"
#include "backend/linux/backend.h"
#include "config/config.h"
#include "page_scripts.h"
#include "webview/document_scripts.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INVOKE_KEY\n", argv[0]);
        return 2;
    }
    const auto backend = cvn::backend::linux::make_backend();
    const cvn::config::Config config = cvn::config::build_config(*backend);
    const cvn::bridge::Bridge bridge(config.capability, argv[1], {.plugins = {}, .diagnostic = {}, .post_to_main = {}, .paths = backend->path_syntax()});
    cvn::webview::DocumentScriptSources sources = cvn::webview::script_sources(config, config.windows.front());
    sources.bridge = bridge.scripts();
    sources.message_shim = cvn::scripts::kBackendLinuxWebMessageShim;

    cvn::base::JsonArray main_world;
    for (const auto& script : cvn::webview::document_start_scripts(sources)) main_world.emplace_back(script.text);
    cvn::base::JsonArray bridge_world{cvn::base::JsonValue(sources.bridge.world),
                                      cvn::base::JsonValue(std::string(cvn::scripts::kBackendLinuxWebMessageWorld))};
    const std::string out = cvn::base::to_json(cvn::base::JsonValue(cvn::base::JsonObject{
        {"main", cvn::base::JsonValue(std::move(main_world))}, {"world", cvn::base::JsonValue(std::move(bridge_world))}}));
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
