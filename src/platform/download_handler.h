#pragma once
// The downloads a web view's pages start, as the native side reports them: the core decides which
// are saved, the names and what the person is told, the backend writes the files.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cvn::platform {

// Whether a finished download could be given a name in the download folder: `taken` when a file
// has that name already, which is never replaced.
enum class NameClaim { claimed, taken };
using ClaimName = std::function<Result<NameClaim>(const std::string& name)>;

// What the engine says of a download when it starts, before anything of it is written. The
// referrer and the fetch site are the engine's own headers of the request: a page can leave them
// out but not make them up.
struct DownloadRequest {
    std::string url;              // what is downloaded
    std::string referrer;         // the document that started it, as its Referer; empty when none
    std::string fetch_site;       // Sec-Fetch-Site ("same-origin", "cross-site" …); empty when none
    bool person_started = false;  // a person's click or key press in the page led to it
};

// Where a download is written while it runs, inside the download folder.
struct DownloadTarget {
    std::string name;            // the safe name it is meant to get
    std::string temporary_name;  // hidden, what it is called until it is complete
};

// Main thread. A download the handler admits is running until it is `complete`d or has `failed`;
// the backend ends every admitted one exactly once, through its id.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    // Whether `request` may be saved at all; the id names it from now on. A refusal's message is
    // what the person's log says; the backend cancels the download and saves nothing of it.
    virtual Result<std::uint64_t> admit(const DownloadRequest& request) = 0;
    // An admitted download the service suggests `suggested_name` for is about to be written;
    // failing fails it (the backend then calls `failed`).
    virtual Result<DownloadTarget> start(std::uint64_t id, std::string_view suggested_name) = 0;
    // Its temporary file in `folder` is complete: gives it a name through `claim` and returns that
    // name. When this fails the caller removes the temporary file; the download has ended either way.
    virtual Result<std::string> complete(std::uint64_t id, const DownloadTarget& target, std::string_view folder,
                                         const ClaimName& claim) = 0;
    // The admitted download failed or was not saved, and nothing of it is left; `name` is the best
    // name known for it (the suggested one, or empty), `reason` why, for the log.
    virtual void failed(std::uint64_t id, std::string_view name, std::string_view reason) = 0;
};

}  // namespace cvn::platform
