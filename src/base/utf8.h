#pragma once
// UTF-8 and UTF-16 conversion. Ill-formed input never fails: each maximal ill-formed subpart
// becomes one U+FFFD, the replacement practice browsers use, so text survives a round trip.

#include <cstddef>
#include <string>
#include <string_view>

namespace cvn::base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point at `pos` and advances `pos` past it (past one ill-formed subpart when
// the bytes there are not well-formed, yielding U+FFFD). `pos` must be below `text.size()`.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);
std::string repair_utf8(std::string_view text);

std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace cvn::base
