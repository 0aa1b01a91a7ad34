#pragma once
// File-system paths from and to UTF-8 text. std::filesystem reads and writes a std::string in the
// system's narrow code page, which on Windows is not UTF-8, and its UTF-8 conversions there throw
// on ill-formed text; these go through UTF-16 on Windows instead, with U+FFFD for what is
// ill-formed (neither direction fails). Elsewhere a path is its bytes.

#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "base/utf8.h"
#endif

namespace cvn::base {

inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    const std::u16string wide = utf8_to_utf16(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return utf16_to_utf8(std::u16string(native.begin(), native.end()));
#else
    return path.native();
#endif
}

}  // namespace cvn::base
