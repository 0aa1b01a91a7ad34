/*
 * Turns path texts into the URIs a file manager is asked to show. `plan_reveal` makes each path
 * absolute, has the caller's check confirm it exists, and only then groups the items by parent
 * folder. Errors travel back as results, and the first one ends the plan. Apart from that check
 * the work is on text alone, so the path helpers need no file system.
 */
#include "services/opener/item_paths.h"

#include <algorithm>

namespace cvn::services {
namespace {

// The characters a URI may carry unescaped; the ranges are spelled out so that the locale has no
// say.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string no_parent_text(std::string_view absolute_path) {
    return std::string(kNoParentPrefix) + std::string(absolute_path);
}

std::string uri_conversion_text(std::string_view path) {
    return "Failed to convert path '" + std::string(path) + "' to ITEMIDLIST";
}

Result<std::string> make_absolute(std::string_view path, std::string_view current_folder) {
    if (path.empty()) return fail(std::string(kEmptyPathText));
    if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulPathText));
    std::string joined;
    // A relative path is put behind the current folder. "../b/./c" in "/home/a" becomes
    // "/home/a/../b/./c", which the loop below reduces to "/home/b/c".
    if (path.front() != '/') {
        joined.assign(current_folder);
        joined += '/';
    }
    joined += path;

    // The parts are views into `joined`, which must stay unchanged until `absolute` is built.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string absolute;
    for (const std::string_view part : parts) {
        absolute += '/';
        absolute += part;
    }
    // With no parts left, as for "/" or "/a/..", the result is the root rather than an empty text.
    if (absolute.empty()) absolute = "/";
    return absolute;
}

Result<std::string> parent_folder(std::string_view absolute_path) {
    if (absolute_path.empty() || absolute_path.front() != '/' || absolute_path == "/") {
        return fail(no_parent_text(absolute_path));
    }
    const std::size_t slash = absolute_path.rfind('/');
    // The slash at index 0 is itself the parent: "/a" gives "/", while "/a/b" gives "/a".
    return slash == 0 ? std::string("/") : std::string(absolute_path.substr(0, slash));
}

Result<std::string> file_uri(std::string_view absolute_path) {
    if (absolute_path.empty() || absolute_path.front() != '/' || absolute_path.find('\0') != std::string_view::npos) {
        return fail(uri_conversion_text(absolute_path));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : absolute_path) {
        // Through unsigned char, bytes from 0x80 up stay positive; a negative value would index
        // outside `kHex` after the shift.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) || c == '/') {
            uri += ch;
        } else {
            // One escape for each byte, high half first: a space is 0x20 and becomes "%20", and a
            // two-byte UTF-8 character becomes two escapes.
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

Result<std::vector<RevealGroup>> plan_reveal(const std::vector<std::string>& paths, std::string_view current_folder,
                                             const PathExists& exists) {
    // All paths are checked before any is grouped, so a missing path later in the list is reported
    // ahead of an earlier root, which has no parent.
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths) {
        auto made = make_absolute(path, current_folder);
        if (!made) return std::unexpected(made.error());
        if (!exists(*made)) return fail(std::string(kPathMissingText));
        absolute.push_back(std::move(*made));
    }
    // `folders` and `groups` grow together: the folder at one index belongs to the group at the
    // same index, and the lookup below relies on that.
    std::vector<std::string> folders;
    std::vector<RevealGroup> groups;
    for (const std::string& path : absolute) {
        auto folder = parent_folder(path);
        if (!folder) return std::unexpected(folder.error());
        auto item = file_uri(path);
        if (!item) return std::unexpected(item.error());
        const auto known = std::find(folders.begin(), folders.end(), *folder);
        if (known != folders.end()) {
            groups[static_cast<std::size_t>(known - folders.begin())].item_uris.push_back(std::move(*item));
            continue;
        }
        auto folder_uri = file_uri(*folder);
        if (!folder_uri) return std::unexpected(folder_uri.error());
        folders.push_back(std::move(*folder));
        groups.push_back({std::move(*folder_uri), {std::move(*item)}});
    }
    return groups;
}

}  // namespace cvn::services
