#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"

namespace cvn::backend::linux {

// getrandom(2) until `out` is full.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace cvn::backend::linux
