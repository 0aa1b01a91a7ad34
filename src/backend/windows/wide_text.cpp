/*
 * Copies the text unit by unit between std::wstring and std::u16string, because the base
 * conversions work on char16_t and the two string types differ.
 */
#include "backend/windows/wide_text.h"

#include "base/utf8.h"

namespace cvn::backend::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is a UTF-16 unit");

std::wstring to_wide(std::string_view utf8) {
    const std::u16string units = base::utf8_to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view utf16) {
    return base::utf16_to_utf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace cvn::backend::windows
