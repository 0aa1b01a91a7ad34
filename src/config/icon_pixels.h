#pragma once
// Turning a 32-bit icon bitmap as Windows hands it over (blue, green, red, alpha) into the straight
// RGBA of the default window icon. Pure, so the later Windows backend stays a thin translation.

#include <cstdint>
#include <span>

#include "base/error.h"
#include "platform/image.h"

namespace cvn::config {

// `colour` is width * height * 4 bytes, rows top down. When no pixel has any alpha, transparency
// comes from `mask` (same layout): alpha 255 where the mask pixel's first byte is 0, else 0.
// With any alpha present the mask is not read and may be empty.
Result<platform::RgbaImage> rgba_from_bgra(int width, int height, std::span<const std::uint8_t> colour,
                                           std::span<const std::uint8_t> mask);

}  // namespace cvn::config
