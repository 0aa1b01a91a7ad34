#pragma once
// The Windows path a `file://` URI names, as the shell's item functions take it: "file:///C:/a%20b"
// is "C:\a b", "file://server/share/x" is "\\server\share\x". Pure.

#include <optional>
#include <string>
#include <string_view>

namespace cvn::backend::windows {

// Nothing for what is not a file URI of a drive or a share, or decodes to a NUL or broken escape.
std::optional<std::string> path_from_file_uri(std::string_view uri);

}  // namespace cvn::backend::windows
