/*
 * Turns a file URI into a Windows path by telling the drive form from the share form, checking the
 * shape on the raw text and only then decoding it. A refusal at any step comes back as an empty
 * optional.
 */
#include "backend/windows/file_uri_path.h"

namespace cvn::backend::windows {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Percent-decoded, "/" written as "\"; nothing for a broken escape or a NUL.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // For %20 this is 2 * 16 + 0 = 32, a space.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '/') {
            c = '\\';
        }
        // Tested after decoding, so it catches %00 as well as a raw NUL, which would cut the path
        // short in a C string.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with('/')) {
        // file:///C:/… : a drive.
        rest.remove_prefix(1);
        if (rest.size() < 2 || !is_drive_letter(rest[0]) || rest[1] != ':') return std::nullopt;
        if (rest.size() > 2 && rest[2] != '/') return std::nullopt;
        auto path = decoded(rest);
        // A bare C: means the current folder on that drive; the backslash makes it the root.
        if (path && path->size() == 2) *path += '\\';
        return path;
    }
    // file://server/share/… : a share.
    const std::size_t slash = rest.find('/');
    // Refuses an empty server name and a server with no slash after it.
    if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
    auto path = decoded(rest);
    if (!path) return std::nullopt;
    return "\\\\" + *path;
}

}  // namespace cvn::backend::windows
