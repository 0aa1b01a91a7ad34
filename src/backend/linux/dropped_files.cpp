#include "backend/linux/dropped_files.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "backend/linux/glib_ptr.h"
#include "backend/linux/unique_fd.h"

namespace cvn::backend::linux {
namespace {

std::string media_type(const std::string& name, const std::string& bytes) {
    const std::size_t sample = std::min<std::size_t>(bytes.size(), 4096);
    const GCharPtr content(
        g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(bytes.data()), sample, nullptr));
    if (!content) return {};
    const GCharPtr mime(g_content_type_get_mime_type(content.get()));
    return mime ? mime.get() : "";
}

// The file at `path` when it is a regular file of at most `room` bytes that can be read; else
// nothing, and `why` says why.
std::optional<platform::DroppedFile> read_one(const std::string& path, std::size_t room, std::string& why) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Told before opening: opening a device may act on it.
    if (!S_ISREG(named.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Something else may have been put in its place since.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        why = "not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(opened.st_size) > room) {
        why = "past what one drop hands over";
        return std::nullopt;
    }
    platform::DroppedFile file;
    file.bytes.resize(static_cast<std::size_t>(opened.st_size));
    std::size_t have = 0;
    // One byte more than it said it holds tells a file that grew.
    for (;;) {
        if (have == file.bytes.size()) file.bytes.resize(std::min(room + 1, have + 65536));
        const ssize_t got = ::read(fd.get(), file.bytes.data() + have, file.bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
        if (have > room) {
            why = "past what one drop hands over";
            return std::nullopt;
        }
    }
    file.bytes.resize(have);
    const GCharPtr name(g_path_get_basename(path.c_str()));
    file.name = name.get();
    file.type = media_type(file.name, file.bytes);
    file.last_modified = static_cast<std::int64_t>(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1000000;
    return file;
}

}  // namespace

std::vector<platform::DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits) {
    return platform::read_dropped_files(paths, limits, read_one);
}

}  // namespace cvn::backend::linux
