#pragma once
// Reads the files of a drop, for the page. Only plain files on a disk are read: a folder is not a
// file, a device or a pipe would block the read or act on being opened, and a link (a symbolic
// link or a junction, both reparse points here) could lead to a file or device the person did not
// pick. A link is opened as itself, never followed, and then refused like any reparse point.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dropped_file.h"

namespace cvn::backend::windows {

using platform::DropLimits;

// Any thread; blocks on the disk, so never on the main thread. The files that can be read, in the
// order given; a path that is not a readable plain file is left out, and so is every file past the
// limits (each with one line on standard error).
std::vector<platform::DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits = {});

// The media type the system registers for a file name's extension; "" when it names none.
std::string registered_media_type(std::string_view name);

}  // namespace cvn::backend::windows
