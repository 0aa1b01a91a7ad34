/*
 * Names a download at its start, settles its final name at its end and tells the person how it
 * went. `start` gives a cleaned name and a temporary one, `complete` claims the final name and
 * shows a notification whose body click reveals the file, and `failed` shows the other outcome.
 */
#include "services/opener/downloads.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "services/opener/download_name.h"
#include "services/opener/item_paths.h"
#include "services/opener/reveal.h"

namespace cvn::services {
namespace {

// The download folder is the backend's, written the way its paths are.
PathStyle backend_path_style(platform::Backend& backend) {
    return backend.path_syntax().separator == "\\" ? PathStyle::windows : PathStyle::posix;
}

// Shows a saved file, by its full path, selected in its folder.
void reveal(platform::Backend& backend, const std::string& path) {
    const PathStyle style = backend_path_style(backend);
    auto folder = parent_folder(path, style);
    if (!folder) return;  // the download folder is absolute, so a file in it always has one
    auto folder_uri = file_uri(*folder, style);
    auto item_uri = file_uri(path, style);
    if (!folder_uri || !item_uri) return;
    reveal_group(backend.file_manager(), backend.launcher(), RevealGroup{*folder_uri, {*item_uri}});
}

}  // namespace

Result<webview::DownloadTarget> Downloads::start(std::string_view suggested_name) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    // Without random bytes there is no token for the temporary name, so the download is refused.
    if (auto ok = backend_.fill_random(bytes); !ok) return std::unexpected(ok.error());
    std::uint64_t token = 0;
    std::memcpy(&token, bytes.data(), sizeof token);
    std::string name = safe_download_name(suggested_name);
    std::string temporary = temporary_download_name(name, token);
    return webview::DownloadTarget{std::move(name), std::move(temporary)};
}

Result<std::string> Downloads::complete(const webview::DownloadTarget& target, std::string_view folder,
                                        const webview::ClaimName& claim) {
    // The claimed name may differ from the one asked for, so the path and the notification use the
    // claimed one.
    auto name = claim_download_name(target.name, claim);
    if (!name) {
        // The failure is shown here as well as returned to the caller.
        failed(target.name);
        return name;
    }
    std::string path = std::string(folder);
    const std::string separator = backend_.path_syntax().separator;
    // Folders "/d" and "/d/" both give "/d/a.txt".
    if (!path.ends_with(separator)) path += separator;
    path += *name;
    backend_.notifier().show({.title = std::string(kDownloadCompleteTitle), .body = *name, .sound = {}, .buttons = {}},
                             [&backend = backend_, path](const platform::NotificationOutcome& outcome) {
                                 if (outcome.kind == platform::NotificationOutcome::Kind::body) reveal(backend, path);
                             });
    return name;
}

void Downloads::failed(std::string_view name) {
    // The name is cleaned again because callers may pass one that did not come from `start`. The
    // empty handler means a click reveals nothing.
    backend_.notifier().show(
        {.title = std::string(kDownloadFailedTitle), .body = safe_download_name(name), .sound = {}, .buttons = {}}, {});
}

}  // namespace cvn::services
