/*
 * Follows each download from admission to its end, and reports ends in batched notifications and a
 * rate-limited log. admit puts an id into the running set, start picks the names to write under,
 * and complete or failed leads to end, which removes the id and adds the result to the current
 * batch. When the running set empties, the batch is shown at once or after a delay that keeps
 * notices apart. Clicking the notice's body reveals the saved files.
 */
#include "services/downloads/downloads.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "services/downloads/download_name.h"
#include "services/downloads/download_policy.h"
#include "services/opener/item_paths.h"
#include "services/opener/reveal.h"

namespace cvn::services {
namespace {

constexpr std::string_view kLinePrefix = "corvinelle-mail: ";

// The download folder is the backend's, written the way its paths are.
PathStyle backend_path_style(platform::Backend& backend) {
    return backend.path_syntax().separator == "\\" ? PathStyle::windows : PathStyle::posix;
}

// Shows saved files, by their full paths, selected in their folder: the first one's folder, with
// those of them that lie in it.
void reveal(platform::Backend& backend, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const PathStyle style = backend_path_style(backend);
    auto folder = parent_folder(paths.front(), style);
    if (!folder) return;  // the download folder is absolute, so a file in it always has one
    auto folder_uri = file_uri(*folder, style);
    if (!folder_uri) return;
    RevealGroup group{*folder_uri, {}};
    for (const std::string& path : paths) {
        auto parent = parent_folder(path, style);
        auto item_uri = file_uri(path, style);
        // A file from another folder, or one without a URI, is left out rather than failing the
        // whole reveal.
        if (parent && *parent == *folder && item_uri) group.item_uris.push_back(std::move(*item_uri));
    }
    if (group.item_uris.empty()) return;
    reveal_group(backend.file_manager(), backend.launcher(), std::move(group));
}

// A page's text on one line of the log: printable ASCII as it is, anything else as \xNN, cut.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    // The limit counts bytes of the input, before escaping, so the quoted text can be up to four
    // times as long.
    const bool cut = text.size() > kMostQuotedUrlBytes;
    for (const char c : text.substr(0, kMostQuotedUrlBytes)) {
        // Unsigned, so that a byte such as 0xe9 prints as \xe9 and is not sign-extended to a
        // negative number.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            // Room for the backslash, the x, two hex digits and the terminating zero.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
            out += escaped.data();
        }
    }
    out += cut ? "\"…" : "\"";
    return out;
}

std::string counted(std::size_t count, std::string_view what) {
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace

Downloads::Downloads(platform::Backend& backend, std::string service_origin, DownloadLog log, DownloadClock clock)
    : backend_(backend), service_origin_(std::move(service_origin)), log_(std::move(log)), clock_(std::move(clock)) {
    if (!log_) {
        log_ = [](std::string_view line) {
            // The length is passed as the precision because a string_view need not end in a zero
            // byte.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stderr);
        };
    }
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// The id returned here holds one of the running places until complete or failed is called with it;
// a refused request gets no id and never reaches the batch.
Result<std::uint64_t> Downloads::admit(const platform::DownloadRequest& request) {
    const DownloadVerdict verdict = decide_download(request, service_origin_, running_.size());
    if (verdict != DownloadVerdict::allowed) {
        const std::string_view reason = download_refusal_text(verdict);
        say("a download was refused, " + std::string(reason) + ": " + quoted(request.url));
        return fail(std::string(reason));
    }
    const std::uint64_t id = next_id_++;
    running_.insert(id);
    return id;
}

Result<platform::DownloadTarget> Downloads::start(std::uint64_t /*id*/, std::string_view suggested_name) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    // A failure here does not end the download: its id stays in the running set until failed is
    // called for it.
    if (auto ok = backend_.fill_random(bytes); !ok) return std::unexpected(ok.error());
    std::uint64_t token = 0;
    std::memcpy(&token, bytes.data(), sizeof token);
    std::string name = safe_download_name(suggested_name);
    std::string temporary = temporary_download_name(name, token);
    return platform::DownloadTarget{std::move(name), std::move(temporary)};
}

Result<std::string> Downloads::complete(std::uint64_t id, const platform::DownloadTarget& target,
                                        std::string_view folder, const platform::ClaimName& claim) {
    auto name = claim_download_name(target.name, claim);
    if (!name) {
        // Ends the download as failed before the error is returned, so its place is freed on this
        // path too.
        failed(id, target.name, name.error().message);
        return name;
    }
    std::string path = std::string(folder);
    const std::string separator = backend_.path_syntax().separator;
    if (!path.ends_with(separator)) path += separator;
    path += *name;
    // Asked before end, which erases the id; a repeated call for the same id then logs nothing.
    if (running_.contains(id)) say("a download was saved: " + path);
    end(id, *name, std::move(path));
    return name;
}

void Downloads::failed(std::uint64_t id, std::string_view name, std::string_view reason) {
    std::string safe = safe_download_name(name);
    if (running_.contains(id)) say("a download failed: " + safe + ": " + std::string(reason));
    end(id, std::move(safe), {});
}

void Downloads::end(std::uint64_t id, std::string name, std::string path) {
    // Each download ends once; anything else has no part in the count.
    if (running_.erase(id) == 0) return;
    // An empty path is what marks a failure. The counts cover every ended download, while the
    // names and paths below stop at their limits.
    ++(path.empty() ? batch_.failed : batch_.saved);
    if (batch_.names.size() < kMostNamedDownloads) batch_.names.push_back(std::move(name));
    if (!path.empty() && batch_.paths.size() < kMostRevealedDownloads) batch_.paths.push_back(std::move(path));
    if (running_.empty()) notify_when_due();
}

void Downloads::notify_when_due() {
    // A timer is already set; this result stays in the batch that the timer will show.
    if (notice_waiting_) return;
    const auto now = clock_();
    if (!notified_ || now - *notified_ >= kDownloadNoticeInterval) {
        notify_batch();
        return;
    }
    notice_waiting_ = true;
    // Rounded up, so that the timer is not set for a moment before the interval is over: 1.2 ms
    // left becomes 2 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*notified_ + kDownloadNoticeInterval - now);
    // The weak pointer lets the callback notice that this object is gone before it touches any
    // member through `this`.
    backend_.post_to_main_after(wait, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        notice_waiting_ = false;
        // Downloads that started meanwhile have it shown when they end.
        if (running_.empty()) notify_batch();
    });
}

void Downloads::notify_batch() {
    // Empties the shared batch first, so that downloads ending from here on count towards the next
    // notice.
    Batch batch = std::exchange(batch_, Batch{});
    const std::size_t ended = batch.saved + batch.failed;
    if (ended == 0) return;
    notified_ = clock_();
    std::string title;
    if (ended == 1) {
        title = std::string(batch.saved == 1 ? kDownloadCompleteTitle : kDownloadFailedTitle);
    } else if (batch.failed == 0) {
        title = std::to_string(ended) + " downloads complete";
    } else if (batch.saved == 0) {
        title = std::to_string(ended) + " downloads failed";
    } else {
        title = std::to_string(ended) + " downloads: " + std::to_string(batch.saved) + " complete, " +
                std::to_string(batch.failed) + " failed";
    }
    std::string body;
    for (const std::string& name : batch.names) body += (body.empty() ? "" : ", ") + name;
    // With 5 ended and 3 names kept, the body ends in " and 2 more".
    if (ended > batch.names.size()) body += " and " + std::to_string(ended - batch.names.size()) + " more";
    platform::NotificationOutcomeHandler on_outcome;
    if (!batch.paths.empty()) {
        // Captures the backend and the paths but not `this`, so a click can still be served after
        // this object is gone; the backend has to outlive the handler.
        on_outcome = [&backend = backend_,
                      paths = std::move(batch.paths)](const platform::NotificationOutcome& outcome) {
            if (outcome.kind == platform::NotificationOutcome::Kind::body) reveal(backend, paths);
        };
    }
    backend_.notifier().show({.title = std::move(title), .body = std::move(body), .sound = {}, .buttons = {}},
                             std::move(on_outcome));
}

void Downloads::say(std::string line) {
    const auto now = clock_();
    // The minute starts with the first line logged after the previous one ran out, not on a fixed
    // grid.
    if (lines_in_minute_ == 0 || now - minute_ >= std::chrono::minutes(1)) {
        minute_ = now;
        lines_in_minute_ = 0;
    }
    // Lines over the limit are only counted; the count is logged ahead of the next line that gets
    // through, and does not itself use up the limit.
    if (lines_in_minute_ == kMostDownloadLinesPerMinute) {
        ++lines_left_out_;
        return;
    }
    ++lines_in_minute_;
    if (lines_left_out_ > 0) {
        log_(std::string(kLinePrefix) + counted(std::exchange(lines_left_out_, 0), "download line") + " left out");
    }
    log_(std::string(kLinePrefix) + line);
}

}  // namespace cvn::services
