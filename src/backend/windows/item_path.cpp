/*
 * Turns a file URI into a wide Windows path, or gives nothing for text outside the two accepted
 * forms. The drive or share shape is checked on the text as it came, then the escapes are decoded,
 * the slashes turned to backslashes and the result widened.
 */
#include "backend/windows/item_path.h"

#include <algorithm>

#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the sign: in "a%2", i + 2 equals the size 3, so the text is
        // refused before reading past its end.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // A NUL inside the path would end it early for calls that take NUL-terminated text.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

bool is_drive(std::string_view text) {
    // "C:" and "C:/x" pass; "C:x" does not, being relative to the drive's current folder.
    return text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && (text.size() == 2 || text[2] == '/');
}

}  // namespace

std::optional<std::wstring> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    std::string path;
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
        if (!is_drive(rest)) return std::nullopt;
        auto decoded = percent_decoded(rest);
        if (!decoded) return std::nullopt;
        path = std::move(*decoded);
        if (path.size() == 2) path += '/';  // the drive's root
    } else {
        // A share: the server, then its path.
        const std::size_t slash = rest.find('/');
        // Both a server and something after its slash are needed: "server" and "server/" are
        // refused.
        if (slash == 0 || slash == std::string_view::npos || slash + 1 == rest.size()) return std::nullopt;
        auto decoded = percent_decoded(rest);
        if (!decoded) return std::nullopt;
        path = "//" + *decoded;
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    return to_wide(path);
}

}  // namespace cvn::backend::windows
