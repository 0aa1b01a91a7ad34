#pragma once
// What happens to a download the page starts: the name it is saved under, and the notification
// that says it is complete (a click reveals the file) or that it failed. The backend only writes
// the file where this says.

#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/download_handler.h"

namespace cvn::services {

inline constexpr std::string_view kDownloadCompleteTitle = "Download complete";
inline constexpr std::string_view kDownloadFailedTitle = "Download failed";

// Main thread, like its handler's calls.
class Downloads final : public platform::DownloadHandler {
public:
    explicit Downloads(platform::Backend& backend) : backend_(backend) {}

    Result<platform::DownloadTarget> start(std::string_view suggested_name) override;
    Result<std::string> complete(const platform::DownloadTarget& target, std::string_view folder,
                                 const platform::ClaimName& claim) override;
    void failed(std::string_view name) override;

private:
    platform::Backend& backend_;
};

}  // namespace cvn::services
