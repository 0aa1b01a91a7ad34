#pragma once
// A local file dropped on a web view from another program, read for the page that was dropped on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cvn::platform {

// What one drop hands to a page at most: a person drops a few attachments, not a folder's worth,
// and every byte is held in memory until the page has taken it.
inline constexpr std::size_t kMaxDroppedFiles = 64;
inline constexpr std::size_t kMaxDroppedBytes = std::size_t{128} * 1024 * 1024;

struct DroppedFile {
    std::string name;                // the file's own name, without its folder
    std::string type;                // a media type, "" when nothing tells
    std::int64_t last_modified = 0;  // milliseconds since the epoch
    std::string bytes;
};

struct DropLimits {
    std::size_t files = kMaxDroppedFiles;
    std::size_t bytes = kMaxDroppedBytes;
};

// Reads one dropped file of at most `room` bytes, as the system allows; nothing, with `why` said,
// for a path that is no readable plain file or holds more.
using DroppedFileReader =
    std::function<std::optional<DroppedFile>(const std::string& path, std::size_t room, std::string& why)>;

// The files of a drop that `read` can read, in the order given, within `limits`: each left out
// gets one line on standard error.
std::vector<DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits,
                                            const DroppedFileReader& read);

}  // namespace cvn::platform
