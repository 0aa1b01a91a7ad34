#pragma once
// The downloads a web view's pages start, as the native side reports them: the core decides the
// names and what the person is told, the backend writes the files.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cvn::platform {

// Whether a finished download could be given a name in the download folder: `taken` when a file
// has that name already, which is never replaced.
enum class NameClaim { claimed, taken };
using ClaimName = std::function<Result<NameClaim>(const std::string& name)>;

// Where a download is written while it runs, inside the download folder.
struct DownloadTarget {
    std::string name;            // the safe name it is meant to get
    std::string temporary_name;  // hidden, what it is called until it is complete
};

// Main thread.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    // A download the service suggests `suggested_name` for is about to be written; failing cancels it.
    virtual Result<DownloadTarget> start(std::string_view suggested_name) = 0;
    // Its temporary file in `folder` is complete: gives it a name through `claim` and returns that
    // name. When this fails the caller removes the temporary file.
    virtual Result<std::string> complete(const DownloadTarget& target, std::string_view folder,
                                         const ClaimName& claim) = 0;
    // The download failed or was not saved, and nothing of it is left; `name` is the best name known
    // for it (the suggested one, or empty).
    virtual void failed(std::string_view name) = 0;
};

}  // namespace cvn::platform
