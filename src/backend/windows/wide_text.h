#pragma once
// Text at the Win32 boundary: the program's UTF-8 as the UTF-16 the "W" functions take, and their
// UTF-16 back as UTF-8. Neither direction fails: each ill-formed part becomes U+FFFD (an unpaired
// surrogate in a file name, a broken sequence from a page), and a NUL stays a character.

#include <string>
#include <string_view>

namespace cvn::backend::windows {

std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view utf16);

}  // namespace cvn::backend::windows
