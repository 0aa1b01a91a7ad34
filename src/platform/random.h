#pragma once
// Cryptographically secure random bytes from the operating system.

#include <cstdint>
#include <span>

#include "base/error.h"

namespace cvn::platform {

// Fills `out` completely, or fails without a partial result being usable.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace cvn::platform
