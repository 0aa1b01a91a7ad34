#pragma once
// Reads the files of a drop, for the page. Only regular files are read, each opened without
// following a link in its last part and without waiting: a link could lead anywhere, a pipe or a
// device would block the read or act on being opened, and a folder is not a file.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dropped_file.h"

namespace cvn::backend::linux {

using platform::DropLimits;

// Any thread; blocks on the disk, so never on the main thread. The files that can be read, in the
// order given; a path that is not a readable regular file is left out, and so is every file past
// the limits (each past them with one line on standard error).
std::vector<platform::DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits = {});

}  // namespace cvn::backend::linux
