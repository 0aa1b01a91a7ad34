#pragma once
// The checks and the grouping behind showing items in their folders, with the exact texts a
// failed check gives. Pure: what exists is asked of the caller.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cvn::services {

inline constexpr std::string_view kPathMissingText = "path doesn't exist";
inline constexpr std::string_view kEmptyPathText = "cannot make an empty path absolute";
inline constexpr std::string_view kNulPathText = "strings passed to WinAPI cannot contain NULs";
inline constexpr std::string_view kNoParentPrefix = "Path doesn't have a parent: ";

std::string no_parent_text(std::string_view absolute_path);
std::string uri_conversion_text(std::string_view path);

// How paths are written: POSIX's one root and "/" separators, or Windows' roots (a drive "C:\", a
// share "\\server\share\", a "\\?\" or "\\.\" device path) with "\" or "/" separators.
enum class PathStyle { posix, windows };
#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::posix;
#endif

// `path` made absolute against `current_folder` (itself absolute) by its text alone: "." and ".."
// parts and repeated or trailing separators go, symbolic links are not followed. In the Windows
// style, as the system itself does: "/" becomes "\", parts lose their trailing dots and spaces,
// "\x" is taken on the current folder's root and "D:x" in the current folder when it is on D:
// (else at D:'s root); a "\\?\" path is taken as written.
Result<std::string> make_absolute(std::string_view path, std::string_view current_folder,
                                  PathStyle style = kHostPathStyle);

// The parent folder of a normalised absolute path; nothing for a root.
Result<std::string> parent_folder(std::string_view absolute_path, PathStyle style = kHostPathStyle);

// The `file://` URI of an absolute path, every byte but unreserved ones and the separators
// percent-encoded: "file:///C:/a%20b" for "C:\a b", "file://server/share/x" for a share.
Result<std::string> file_uri(std::string_view absolute_path, PathStyle style = kHostPathStyle);

// One folder and the items to show in it, as URIs, in the order they were asked for.
struct RevealGroup {
    std::string folder_uri;
    std::vector<std::string> item_uris;
    bool operator==(const RevealGroup&) const = default;
};

using PathExists = std::function<bool(const std::string& absolute_path)>;

// Every path checked in order (made absolute, then it must exist), the first failure rejecting the
// whole list; then grouped by parent folder, groups in the order their folders first appear,
// duplicates kept.
Result<std::vector<RevealGroup>> plan_reveal(const std::vector<std::string>& paths, std::string_view current_folder,
                                             const PathExists& exists, PathStyle style = kHostPathStyle);

}  // namespace cvn::services
