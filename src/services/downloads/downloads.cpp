#include "services/downloads/downloads.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "services/downloads/download_name.h"
#include "services/opener/item_paths.h"
#include "services/opener/reveal.h"

namespace cvn::services {
namespace {

// Shows a saved file, by its full path, selected in its folder.
void reveal(platform::Backend& backend, const std::string& path) {
    auto folder = parent_folder(path);
    if (!folder) return;  // the download folder is absolute, so a file in it always has one
    auto folder_uri = file_uri(*folder);
    auto item_uri = file_uri(path);
    if (!folder_uri || !item_uri) return;
    reveal_group(backend.file_manager(), backend.launcher(), RevealGroup{*folder_uri, {*item_uri}});
}

}  // namespace

Result<platform::DownloadTarget> Downloads::start(std::string_view suggested_name) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    if (auto ok = backend_.fill_random(bytes); !ok) return std::unexpected(ok.error());
    std::uint64_t token = 0;
    std::memcpy(&token, bytes.data(), sizeof token);
    std::string name = safe_download_name(suggested_name);
    std::string temporary = temporary_download_name(name, token);
    return platform::DownloadTarget{std::move(name), std::move(temporary)};
}

Result<std::string> Downloads::complete(const platform::DownloadTarget& target, std::string_view folder,
                                        const platform::ClaimName& claim) {
    auto name = claim_download_name(target.name, claim);
    if (!name) {
        failed(target.name);
        return name;
    }
    std::string path = std::string(folder);
    const std::string separator = backend_.path_syntax().separator;
    if (!path.ends_with(separator)) path += separator;
    path += *name;
    backend_.notifier().show({.title = std::string(kDownloadCompleteTitle), .body = *name, .sound = {}, .buttons = {}},
                             [&backend = backend_, path](const platform::NotificationOutcome& outcome) {
                                 if (outcome.kind == platform::NotificationOutcome::Kind::body) reveal(backend, path);
                             });
    return name;
}

void Downloads::failed(std::string_view name) {
    backend_.notifier().show(
        {.title = std::string(kDownloadFailedTitle), .body = safe_download_name(name), .sound = {}, .buttons = {}}, {});
}

}  // namespace cvn::services
