#pragma once
// The parts of the scripts every document runs before its own, as the application hands them to
// the web view; webview/document_scripts.h puts them in their order.

#include <string>
#include <string_view>
#include <vector>

namespace cvn::platform {

struct DocumentScript {
    std::string text;
    // Carried for backends that can tell frames apart at registration; every frame gets it here.
    bool main_frame_only = false;
    bool operator==(const DocumentScript&) const = default;
};

// What the bridge contributes. Each part is empty until the bridge provides it.
struct BridgeScripts {
    // The keyed half of the transport, for the backend to run in the bridge's own script world;
    // empty where the engine has none, and then the invoke script carries the keyed half.
    std::string world;
    std::string invoke;
    std::string_view pattern_declaration;
    std::string_view pattern_dispatch;
    std::string core;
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

}  // namespace cvn::platform
