#pragma once
// What the application hands to window creation for the web view inside: the document-start
// scripts, the bridge, and the hooks through which the web view reports to the rest.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/bridge_endpoint.h"
#include "platform/document_script_sources.h"
#include "platform/download_handler.h"
#include "platform/drag_drop_event.h"

namespace cvn::platform {

// Asked before every top-level navigation; true allows it.
using NavigationCheck = std::function<bool(std::string_view url)>;

// A navigation the person started to something the web view cannot show (a mail or phone link);
// true when it was handed to another program.
using OutsideOpener = std::function<bool(std::string_view url)>;

struct WebViewSetup {
    DocumentScriptSources scripts;               // the backend supplies the message shim
    std::shared_ptr<BridgeEndpoint> bridge;      // null: bridge requests get a plain error
    NavigationCheck allow_navigation;            // empty: every navigation is allowed
    DragDropHandler on_drag_drop;                // empty: file drags are not reported
    OutsideOpener open_outside;                  // empty: such navigations do nothing
    std::shared_ptr<DownloadHandler> downloads;  // null: every download is cancelled
};

}  // namespace cvn::platform
