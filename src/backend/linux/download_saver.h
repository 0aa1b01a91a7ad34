#pragma once
// Saves the downloads of an engine context as the core's handler decides: into the user's download
// folder, under a hidden temporary name while it runs, then under the handler's name without ever
// replacing a file; nothing of a failed download is left. Main thread.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "platform/download_handler.h"

namespace cvn::backend::linux {

// The user's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads), created when missing.
Result<std::string> download_folder();

// Gives `from` the name `to`, both full paths, unless `to` exists: never replaces a file, even one
// made a moment before by someone else.
Result<platform::NameClaim> rename_without_replacing(const std::string& from, const std::string& to);

// Every download of `context` from now on; with a null handler each is cancelled. The handler is
// kept as long as the context.
void save_downloads(WebKitWebContext* context, std::shared_ptr<platform::DownloadHandler> handler);

}  // namespace cvn::backend::linux
