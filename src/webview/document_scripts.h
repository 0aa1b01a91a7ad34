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

#include "platform/document_script_sources.h"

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

// Labels, prototype freezing and API scripts from the configuration; the shim, the bridge and
// the services' scripts are filled in by whoever has them.
platform::DocumentScriptSources script_sources(const config::Config& config, const config::WindowConfig& window);

std::string window_metadata_script(std::string_view window_label, std::string_view webview_label);
std::string initialisation_bundle(const platform::BridgeScripts& bridge, bool freeze_prototype);
std::string wrap_plugin_script(std::string_view script);

std::vector<platform::DocumentScript> document_start_scripts(const platform::DocumentScriptSources& sources);

}  // namespace cvn::webview
