#pragma once
// Z85 (ZeroMQ RFC 32): 4 bytes, read big-endian, become 5 characters of an 85-letter alphabet.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cvn::base {

inline constexpr std::string_view kZ85LengthError = "Z85 input length is not a multiple of 4";

Result<std::string> z85_encode(std::span<const std::uint8_t> data);
Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace cvn::base
