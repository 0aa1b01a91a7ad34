#pragma once
// Saves the downloads of an engine context as the core's handler decides: into the user's download
// folder, under a hidden temporary name while it runs, then under the handler's name without ever
// replacing a file; nothing of a failed download is left. Main thread.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "base/error.h"
#include "platform/download_handler.h"

namespace cvn::backend::linux {

// What the engine's navigations said of who started them, by URL, so that the download one turns
// into can be told apart: a person's click or key press in the page (or a download the person
// chose from the context menu) against a script's doing. The latest word on a URL counts, once.
class PersonStartedUrls {
public:
    static constexpr std::size_t kMostRemembered = 64;
    // Longer URLs (data: URLs of a page's making) are not remembered, so never count as a person's.
    static constexpr std::size_t kMostRememberedUrlBytes = 8192;

    void record(std::string url, bool by_person);
    // Whether the latest navigation to `url` was a person's; forgets it.
    bool take(const std::string& url);
    std::size_t size() const { return urls_.size(); }

private:
    std::deque<std::string> urls_;  // a person's, oldest first
};

// The user's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads), created when missing.
Result<std::string> download_folder();

// Gives `from` the name `to`, both full paths, unless `to` exists: never replaces a file, even one
// made a moment before by someone else.
Result<platform::NameClaim> rename_without_replacing(const std::string& from, const std::string& to);

// Every download of `context` from now on; with a null handler each is cancelled. The handler is
// kept as long as the context.
void save_downloads(WebKitWebContext* context, std::shared_ptr<platform::DownloadHandler> handler);

}  // namespace cvn::backend::linux
