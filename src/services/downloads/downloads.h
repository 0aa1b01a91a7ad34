#pragma once
// What happens to a download a page starts: whether it is saved at all, the name it is saved
// under, the one line each outcome writes to the log, and the notification that says it is
// complete (a click reveals the file) or that it failed. Downloads that run together, or end close
// together, end in one notification that counts them. The backend only writes the file where this says.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/download_handler.h"

namespace cvn::services {

inline constexpr std::string_view kDownloadCompleteTitle = "Download complete";
inline constexpr std::string_view kDownloadFailedTitle = "Download failed";
// A notification for several names this many of them, then how many more.
inline constexpr std::size_t kMostNamedDownloads = 3;
// How many of the files saved together one click on their notification shows.
inline constexpr std::size_t kMostRevealedDownloads = 16;
// At most one notification about downloads in this time; what ends meanwhile waits for its end.
inline constexpr std::chrono::seconds kDownloadNoticeInterval{4};
// Log lines about downloads in a minute; past them, they are counted, and the count is written
// with the first line of a later minute.
inline constexpr std::size_t kMostDownloadLinesPerMinute = 20;
// Of a URL a page chose, what a log line quotes.
inline constexpr std::size_t kMostQuotedUrlBytes = 80;

// One line, without its line feed.
using DownloadLog = std::function<void(std::string_view line)>;
using DownloadClock = std::function<std::chrono::steady_clock::time_point()>;

// Main thread, like its handler's calls.
class Downloads final : public platform::DownloadHandler {
public:
    // `service_origin` is the service's (its start URL's origin); without `log` lines go to
    // standard error, without `clock` the steady clock tells the minutes.
    Downloads(platform::Backend& backend, std::string service_origin, DownloadLog log = {}, DownloadClock clock = {});

    Result<std::uint64_t> admit(const platform::DownloadRequest& request) override;
    Result<platform::DownloadTarget> start(std::uint64_t id, std::string_view suggested_name) override;
    Result<std::string> complete(std::uint64_t id, const platform::DownloadTarget& target, std::string_view folder,
                                 const platform::ClaimName& claim) override;
    void failed(std::uint64_t id, std::string_view name, std::string_view reason) override;

    std::size_t running() const { return running_.size(); }

private:
    // Ends download `id` with `name` saved at `path`, or failed when `path` is empty; once the last
    // running one has ended, says so in one notification.
    void end(std::uint64_t id, std::string name, std::string path);
    // Shows what ended once nothing runs, and no sooner than kDownloadNoticeInterval after the last.
    void notify_when_due();
    void notify_batch();
    void say(std::string line);

    platform::Backend& backend_;
    std::string service_origin_;
    DownloadLog log_;
    DownloadClock clock_;
    std::uint64_t next_id_ = 1;
    std::set<std::uint64_t> running_;
    // Ended since the last notification.
    struct Batch {
        std::size_t saved = 0;
        std::size_t failed = 0;
        std::vector<std::string> names;  // the first kMostNamedDownloads
        std::vector<std::string> paths;  // of saved ones, the first kMostRevealedDownloads
    } batch_;
    std::optional<std::chrono::steady_clock::time_point> notified_;
    bool notice_waiting_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // what a waiting notice checks
    std::chrono::steady_clock::time_point minute_{};
    std::size_t lines_in_minute_ = 0;
    std::size_t lines_left_out_ = 0;
};

}  // namespace cvn::services
