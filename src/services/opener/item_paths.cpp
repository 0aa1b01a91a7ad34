#include "services/opener/item_paths.h"

#include <algorithm>

namespace cvn::services {

std::string no_parent_text(std::string_view absolute_path) {
    return std::string(kNoParentPrefix) + std::string(absolute_path);
}

std::string uri_conversion_text(std::string_view path) {
    return "Failed to convert path '" + std::string(path) + "' to ITEMIDLIST";
}

namespace {

// Bytes of 0x80 and above fall outside these ranges, so each byte of a UTF-8 sequence gets encoded
// on its own.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A Windows path cut into its root and its parts. The root is written without a trailing
// separator: "C:", "\\server\share", "\\?\C:"; `kind` says what it is.
struct WindowsPath {
    // The first three kinds are absolute. "\x" is rooted and lacks a drive or share, "C:x" is
    // drive_relative and lacks a folder, and both borrow what they lack from the current folder.
    enum class Kind { drive, share, device, rooted, drive_relative, relative } kind = Kind::relative;
    std::string root;
    std::string rest;  // after the root and its separator, "\" separated
};

// Returns the text before the first "\" and moves `rest` past that separator. For "a\\b" (two
// separators) successive calls give "a", "" and "b", so callers must expect empty parts. Without a
// separator `rest` becomes empty, which is what ends the callers' loops.
std::string_view next_part(std::string_view& rest) {
    const std::size_t slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    return part;
}

// Appends "server\share" (or only the server when no share follows) from the front of `rest`.
void append_share(std::string& root, std::string_view& rest) {
    root += next_part(rest);
    const std::string_view share = next_part(rest);
    if (share.empty()) return;
    root += '\\';
    root += share;
}

// `text` is taken by value because it is rewritten here and `rest` is a view into it; what goes
// into the result is copied out as strings. Separators are unified first, so every later test
// needs to look for "\" only.
WindowsPath split_windows(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    WindowsPath path;
    std::string_view rest = text;
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') {
        path.root = std::string(rest.substr(0, 2));
        // "C:\a" gives root "C:" and rest "a" (cut at 3), while "C:a" gives the same root and rest
        // but is cut at 2. A bare "C:" has no separator and so counts as drive_relative.
        const bool rooted = rest.size() > 2 && rest[2] == '\\';
        path.kind = rooted ? WindowsPath::Kind::drive : WindowsPath::Kind::drive_relative;
        path.rest = std::string(rest.substr(rooted ? 3 : 2));
        return path;
    }
    if (rest.starts_with("\\\\")) {
        rest.remove_prefix(2);
        const bool device = rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && rest[1] == '\\';
        if (device) {
            // "\\?\C:\x", "\\?\UNC\server\share\x", "\\.\pipe\x": the root goes up to the device.
            path.kind = WindowsPath::Kind::device;
            // The two characters taken here are "?\" or ".\", so a device root begins with four
            // fixed characters. file_uri_windows relies on that when it cuts them off.
            path.root = "\\\\" + std::string(rest.substr(0, 2));
            rest.remove_prefix(2);
            const std::string_view device_name = next_part(rest);
            path.root += device_name;
            std::string lower(device_name);
            std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
            // After UNC the server and share still belong to the root: "\\?\UNC\srv\pub\x" gives
            // root "\\?\UNC\srv\pub" and rest "x". Otherwise ".." or a parent lookup could climb
            // out of the share.
            if (lower == "unc") {
                path.root += '\\';
                append_share(path.root, rest);
            }
        } else {
            path.kind = WindowsPath::Kind::share;
            path.root = "\\\\";
            append_share(path.root, rest);
        }
        path.rest = std::string(rest);
        return path;
    }
    if (rest.starts_with('\\')) {
        path.kind = WindowsPath::Kind::rooted;
        rest.remove_prefix(1);
    }
    path.rest = std::string(rest);
    return path;
}

// The root written as a folder: "C:\", "\\server\share\".
std::string root_folder(const std::string& root) { return root + '\\'; }

// Root "C:" with parts "a" and "b" gives "C:\a\b" with no trailing separator. With no parts the
// separator is added, since "C:" alone would be read back as drive_relative.
std::string join_windows(const std::string& root, const std::vector<std::string>& parts) {
    std::string out = root;
    for (const std::string& part : parts) {
        out += '\\';
        out += part;
    }
    return parts.empty() ? root_folder(root) : out;
}

// The parts of `rest` after "." and ".." are applied and empty parts dropped; each part loses its
// trailing dots and spaces, as Windows reads names.
void apply_windows_parts(std::string_view rest, std::vector<std::string>& parts) {
    while (!rest.empty()) {
        std::string_view part = next_part(rest);
        // Tested before the trimming below, which would reduce ".." to nothing and lose the step
        // up. At the root there is nothing to pop, so extra ".." parts have no effect.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
        // A "." part has been trimmed to nothing by now and is dropped here along with parts left
        // empty by repeated separators. "a. " arrives as "a".
        if (!part.empty()) parts.emplace_back(part);
    }
}

// The parts as written, only empty ones dropped: a device path is not normalised.
std::vector<std::string> literal_parts(std::string_view rest) {
    std::vector<std::string> parts;
    while (!rest.empty()) {
        const std::string_view part = next_part(rest);
        if (!part.empty()) parts.emplace_back(part);
    }
    return parts;
}

bool is_absolute_kind(WindowsPath::Kind kind) {
    return kind == WindowsPath::Kind::drive || kind == WindowsPath::Kind::share || kind == WindowsPath::Kind::device;
}

// Starts from the root and the parts that the kind of path borrows from the current folder, then
// applies the path's own parts to the same list. With current folder "C:\a\b", the path "..\x"
// starts with "a" and "b", drops "b", adds "x" and gives "C:\a\x".
Result<std::string> make_absolute_windows(std::string_view text, std::string_view current_folder) {
    const WindowsPath path = split_windows(std::string(text));
    // Leaves before the current folder is even split: a device path borrows nothing, and its "."
    // and ".." parts stay as ordinary names.
    if (path.kind == WindowsPath::Kind::device) return join_windows(path.root, literal_parts(path.rest));
    const WindowsPath current = split_windows(std::string(current_folder));
    std::string root = path.root;
    std::vector<std::string> parts;
    const auto same_drive = [&] {
        return current.kind == WindowsPath::Kind::drive && ascii_lower(current.root[0]) == ascii_lower(path.root[0]);
    };
    switch (path.kind) {
        case WindowsPath::Kind::drive:
        case WindowsPath::Kind::share:
        case WindowsPath::Kind::device:
            break;
        case WindowsPath::Kind::drive_relative:
            // On another drive the parts stay empty, so "D:x" with the current folder on C:
            // becomes "D:\x". Drive letters are compared without regard to case.
            if (same_drive()) {
                root = current.root;
                apply_windows_parts(current.rest, parts);
            }
            break;
        case WindowsPath::Kind::rooted:
            root = current.root;
            break;
        case WindowsPath::Kind::relative:
            root = current.root;
            // The current folder's own parts follow the rule for its kind: names in a device
            // folder are kept as written, and only the relative path added to them is normalised.
            if (current.kind == WindowsPath::Kind::device) {
                parts = literal_parts(current.rest);
            } else {
                apply_windows_parts(current.rest, parts);
            }
            break;
    }
    apply_windows_parts(path.rest, parts);
    return join_windows(root, parts);
}

// `path` must not be empty, because front() is read at once; make_absolute has checked that.
Result<std::string> make_absolute_posix(std::string_view path, std::string_view current_folder) {
    std::string joined;
    if (path.front() != '/') {
        joined.assign(current_folder);
        joined += '/';
    }
    joined += path;

    // The parts are views into `joined`, which must not change or go away until `absolute` has
    // been built from them.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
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
    // Happens when no part is left, as with "/", "/." or "/a/..": the root is the one result that
    // ends in a separator.
    if (absolute.empty()) absolute = "/";
    return absolute;
}

// Separators are encoded as well, so callers split the text first and write each "/" themselves. A
// space (0x20) becomes "%20": high half 2, low half 0. The cast to unsigned keeps both table
// indexes within 0 to 15.
void append_encoded(std::string& uri, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
}

Result<std::string> file_uri_windows(std::string_view absolute_path) {
    if (absolute_path.find('\0') != std::string_view::npos) return fail(uri_conversion_text(absolute_path));
    WindowsPath path = split_windows(std::string(absolute_path));
    std::vector<std::string> parts = literal_parts(path.rest);
    std::string root = path.root;
    if (path.kind == WindowsPath::Kind::device) {
        // "\\?\C:" and "\\?\UNC\server\share" name what "C:" and "\\server\share" do.
        std::string lower = root.substr(4);
        std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
        // `lower` serves for the comparison alone; the URI takes its root from the original text,
        // so the case of drive, server and share is kept.
        if (lower.size() == 2 && is_drive_letter(lower[0]) && lower[1] == ':') {
            root = root.substr(4);
            path.kind = WindowsPath::Kind::drive;
        } else if (lower.starts_with("unc\\")) {
            // Eight characters make up "\\?\UNC\", so "\\?\UNC\srv\pub" becomes "\\srv\pub". A
            // device that is neither a drive nor UNC keeps its kind and is refused further down.
            root = "\\\\" + root.substr(8);
            path.kind = WindowsPath::Kind::share;
        }
    }
    std::string uri = "file://";
    // The drive root is appended without encoding, since append_encoded would turn its colon into
    // "%3A".
    if (path.kind == WindowsPath::Kind::drive) {
        uri += '/';
        uri += root;
    } else if (path.kind == WindowsPath::Kind::share && root.size() > 2) {
        std::string_view share = std::string_view(root).substr(2);
        const std::size_t slash = share.find('\\');
        // Both a server and a share are required: the server becomes the URI's host and the share
        // its first path part. "\\srv" alone has no separator after the server and fails.
        if (slash == 0 || slash == std::string_view::npos || slash + 1 == share.size()) {
            return fail(uri_conversion_text(absolute_path));
        }
        append_encoded(uri, share.substr(0, slash));
        uri += '/';
        append_encoded(uri, share.substr(slash + 1));
    } else {
        return fail(uri_conversion_text(absolute_path));
    }
    uri += '/';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) uri += '/';
        append_encoded(uri, parts[i]);
    }
    return uri;
}

}  // namespace

// The shared checks come before the split by style, so both styles report empty paths and NULs
// with the same texts.
Result<std::string> make_absolute(std::string_view path, std::string_view current_folder, PathStyle style) {
    if (path.empty()) return fail(std::string(kEmptyPathText));
    if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulPathText));
    return style == PathStyle::windows ? make_absolute_windows(path, current_folder)
                                       : make_absolute_posix(path, current_folder);
}

Result<std::string> parent_folder(std::string_view absolute_path, PathStyle style) {
    if (style == PathStyle::windows) {
        const WindowsPath path = split_windows(std::string(absolute_path));
        std::vector<std::string> parts = literal_parts(path.rest);
        // A relative path has no parent here, and neither does a root such as "C:\" or
        // "\\srv\pub\", whose parts are empty. The error quotes the path as it was passed in.
        if (!is_absolute_kind(path.kind) || parts.empty()) return fail(no_parent_text(absolute_path));
        parts.pop_back();
        return join_windows(path.root, parts);
    }
    if (absolute_path.empty() || absolute_path.front() != '/' || absolute_path == "/") {
        return fail(no_parent_text(absolute_path));
    }
    // "/a/b" is cut at 2 and gives "/a"; "/a" has its only separator at 0 and gives "/". A
    // trailing separator would be taken for the cut, which is why the path has to be normalised.
    const std::size_t slash = absolute_path.rfind('/');
    return slash == 0 ? std::string("/") : std::string(absolute_path.substr(0, slash));
}

Result<std::string> file_uri(std::string_view absolute_path, PathStyle style) {
    if (style == PathStyle::windows) return file_uri_windows(absolute_path);
    if (absolute_path.empty() || absolute_path.front() != '/' || absolute_path.find('\0') != std::string_view::npos) {
        return fail(uri_conversion_text(absolute_path));
    }
    std::string uri = "file://";
    std::string_view rest = absolute_path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        append_encoded(uri, rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        uri += '/';
        rest.remove_prefix(slash + 1);
    }
    return uri;
}

// Works in two passes, so that a missing path late in the list is reported before any grouping
// starts. An empty list gives an empty plan.
Result<std::vector<RevealGroup>> plan_reveal(const std::vector<std::string>& paths, std::string_view current_folder,
                                             const PathExists& exists, PathStyle style) {
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths) {
        auto made = make_absolute(path, current_folder, style);
        if (!made) return std::unexpected(made.error());
        // The caller is asked about the absolute form, the same text that later becomes the URI,
        // and is not asked about paths after the first failure.
        if (!exists(*made)) return fail(std::string(kPathMissingText));
        absolute.push_back(std::move(*made));
    }
    std::vector<std::string> folders;
    std::vector<RevealGroup> groups;
    for (const std::string& path : absolute) {
        auto folder = parent_folder(path, style);
        if (!folder) return std::unexpected(folder.error());
        auto item = file_uri(path, style);
        if (!item) return std::unexpected(item.error());
        // `folders` and `groups` grow together, so an index found in one is valid in the other.
        // Folders are compared as exact text: "C:\A" and "C:\a" make two groups.
        const auto known = std::find(folders.begin(), folders.end(), *folder);
        if (known != folders.end()) {
            groups[static_cast<std::size_t>(known - folders.begin())].item_uris.push_back(std::move(*item));
            continue;
        }
        auto folder_uri = file_uri(*folder, style);
        if (!folder_uri) return std::unexpected(folder_uri.error());
        // The folder is moved only now because its URI had to be made from it first.
        folders.push_back(std::move(*folder));
        groups.push_back({std::move(*folder_uri), {std::move(*item)}});
    }
    return groups;
}

}  // namespace cvn::services
