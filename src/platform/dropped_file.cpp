/*
 * Passes dropped paths to the caller's reader in turn, charging what it reads to one byte budget;
 * a failure skips only that file.
 */
#include "platform/dropped_file.h"

#include <cstdio>

namespace cvn::platform {

std::vector<DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits,
                                            const DroppedFileReader& read) {
    std::vector<DroppedFile> files;
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        std::string why;
        std::optional<DroppedFile> file;
        if (files.size() >= limits.files) {
            why = "past the number of files one drop hands over";
        } else {
            // The subtraction is unsigned, so `read` must keep to the room it gets: of 10 bytes
            // with 7 held, 3 are left.
            file = read(path, limits.bytes - bytes, why);
        }
        if (!file) {
            std::fprintf(stderr, "corvinelle-mail: a dropped file is not handed to the page: %s: %s\n", path.c_str(),
                         why.c_str());
            continue;
        }
        bytes += file->bytes.size();
        files.push_back(std::move(*file));
    }
    return files;
}

}  // namespace cvn::platform
