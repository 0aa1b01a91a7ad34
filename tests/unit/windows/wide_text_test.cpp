// UTF-8 to UTF-16 and back at the Win32 boundary, held against the system's own conversion where
// the text is well-formed.

#include "backend/windows/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cvn::backend::windows {
namespace {

std::wstring system_wide(const std::string& utf8) {
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

TEST(WideText, WellFormedTextAsTheSystemConvertsIt) {
    const std::vector<std::string> texts = {
        "",
        "C:\\Users\\Jörg\\Downloads",
        std::string("a\0b", 3),           // a NUL is kept, not an end
        "\xE2\x82\xAC \xF0\x9F\x93\xA7",  // € and a letter outside the basic plane (a surrogate pair)
        "\xEF\xBF\xBD",                   // U+FFFD itself
    };
    for (const std::string& text : texts) {
        const std::wstring wide = to_wide(text);
        EXPECT_EQ(wide, system_wide(text)) << text;
        EXPECT_EQ(from_wide(wide), text) << text;
    }
    EXPECT_EQ(to_wide("\xF0\x9F\x93\xA7"), std::wstring({wchar_t(0xD83D), wchar_t(0xDCE7)}));
}

TEST(WideText, IllFormedPartsBecomeOneReplacementCharacterEach) {
    const std::wstring r(1, wchar_t(0xFFFD));
    const std::pair<std::string, std::wstring> utf8_cases[] = {
        {"a\xFF"
         "b",
         L"a" + r + L"b"},
        {"\xC3", r},      // cut short at the end
        {"\xE2\x82", r},  // one maximal subpart, one replacement
        {"\xE2\x82"
         "x",
         r + L"x"},
        {"\xC0\xAF", r + r},                  // an overlong form: two ill-formed bytes
        {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
    };
    for (const auto& [text, wide] : utf8_cases) EXPECT_EQ(to_wide(text), wide) << text;

    const std::pair<std::wstring, std::string> utf16_cases[] = {
        {std::wstring({wchar_t(0xD83D)}), "\xEF\xBF\xBD"},         // a lone high surrogate
        {std::wstring({wchar_t(0xDCE7), L'x'}), "\xEF\xBF\xBDx"},  // a lone low one
        {std::wstring({wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDCE7)}), "\xEF\xBF\xBD\xF0\x9F\x93\xA7"},
    };
    for (const auto& [wide, text] : utf16_cases) EXPECT_EQ(from_wide(wide), text);
}

}  // namespace
}  // namespace cvn::backend::windows
