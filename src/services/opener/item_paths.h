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

// `path` made absolute against `current_folder` (itself absolute) by its text alone: "." and ".."
// parts and repeated or trailing slashes go, symbolic links are not followed.
Result<std::string> make_absolute(std::string_view path, std::string_view current_folder);

// The parent folder of a normalised absolute path; nothing for the root.
Result<std::string> parent_folder(std::string_view absolute_path);

// The `file://` URI of an absolute path, every byte but unreserved ones and "/" percent-encoded.
Result<std::string> file_uri(std::string_view absolute_path);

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
                                             const PathExists& exists);

}  // namespace cvn::services
