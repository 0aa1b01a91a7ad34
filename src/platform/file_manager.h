#pragma once
// Handing things to the person's own programs: the default handler for a URI, and the file
// manager that shows files selected in their folder. What the desktop uses for either (a handler
// registry, a bus service, a shell call) stays in the backend. Everything here runs on the main
// thread.

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace cvn::platform {

// A launch's outcome. A failure carries the system's message and, in `code`, the operating
// system's error number where the failure has one, else 0.
using LaunchDone = std::function<void(Result<void>)>;

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens `uri` (a web or mail address, a `file://` URI of a file or folder) with the user's
    // default handler for it, without a shell and without waiting for the handler; the handler is
    // told it was started for the person, so it may take the focus. `done`, when set, runs once.
    virtual void open_default(std::string uri, LaunchDone done) = 0;
};

enum class ShowItemsOutcome {
    requested,        // the file manager took the request
    failed,           // a file manager is there but refused or did not answer
    no_file_manager,  // nothing on the desktop shows files on request
};

class FileManager {
public:
    virtual ~FileManager() = default;
    // One request to show `item_uris` (`file://` URIs of items of one folder, in order, duplicates
    // kept) selected in a window of that folder. `done`, when set, runs once.
    virtual void show_items(std::vector<std::string> item_uris, std::function<void(ShowItemsOutcome)> done) = 0;
};

}  // namespace cvn::platform
