#pragma once
// The file-manager port hands items over as file URIs, which the core writes for Windows paths as
// "file:///C:/a%20b" and "file://server/share/x" (services/opener/item_paths.h); the shell's item
// calls take the paths themselves.

#include <optional>
#include <string>
#include <string_view>

namespace cvn::backend::windows {

// The path such a URI names, "C:\\a b" or "\\\\server\\share\\x"; nothing for any other text (another
// scheme, a relative or drive-less path, a broken or NUL escape).
std::optional<std::wstring> path_from_file_uri(std::string_view uri);

}  // namespace cvn::backend::windows
