#pragma once
// A local file dropped on a web view from another program, read for the page that was dropped on.

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace cvn::platform
