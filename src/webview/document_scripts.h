#pragma once
// The scripts every document runs before its own, in their fixed order:
//   1 the message-port shim (the backend's, it knows how its engine carries messages)
//   2 the desktop marker and the bridge's internal global object
//   3 the invoke script
//   4 the window metadata
//   5 the initialisation bundle
//   6 the plugin scripts, each in a function of its own, in registration order
//   7 the global API scripts
//   8 the window's own scripts
// Empty scripts are left out; the bundle is always there.

#include <string>
#include <string_view>
#include <vector>

namespace cvn::config {
class Config;
struct WindowConfig;
}  // namespace cvn::config

namespace cvn::webview {

inline constexpr std::string_view kBundleOpening = ";(function () {";
inline constexpr std::string_view kBundleClosing = "})()";
inline constexpr std::string_view kFreezePrototype = "Object.freeze(Object.prototype)";
inline constexpr std::string_view kPluginOpening = "(function () { ";
inline constexpr std::string_view kPluginClosing = " })();";

struct DocumentScript {
    std::string text;
    // Carried for backends that can tell frames apart at registration; every frame gets it here.
    bool main_frame_only = false;
    bool operator==(const DocumentScript&) const = default;
};

// What the bridge contributes. Each part is empty until the bridge provides it.
struct BridgeScripts {
    // The keyed half of the transport, for the backend to run in the bridge's own script world.
    std::string world;
    std::string_view invoke;
    std::string_view pattern_declaration;
    std::string_view pattern_dispatch;
    std::string_view core;
    std::string_view event_dispatch;
    // The built-in path, event and window plugins, after the services' scripts.
    std::vector<std::string> builtin_plugins;
};

struct DocumentScriptSources {
    std::string_view message_shim;
    std::string window_label;
    std::string webview_label;
    bool freeze_prototype = false;
    BridgeScripts bridge;
    std::vector<std::string_view> service_scripts;  // services in registration order
    std::vector<std::string_view> api_scripts;
    std::vector<DocumentScript> window_scripts;
};

// Labels, prototype freezing and API scripts from the configuration; the shim, the bridge and
// the services' scripts are filled in by whoever has them.
DocumentScriptSources script_sources(const config::Config& config, const config::WindowConfig& window);

std::string window_metadata_script(std::string_view window_label, std::string_view webview_label);
std::string initialisation_bundle(const BridgeScripts& bridge, bool freeze_prototype);
std::string wrap_plugin_script(std::string_view script);

std::vector<DocumentScript> document_start_scripts(const DocumentScriptSources& sources);

}  // namespace cvn::webview
