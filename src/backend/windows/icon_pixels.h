#pragma once
// An icon's colour bitmap, as the system reads it out (blue, green, red, alpha), made straight RGBA.
// Pure.

#include <cstdint>
#include <functional>
#include <vector>

namespace cvn::backend::windows {

// `color` is width × height × 4 bytes. An image whose alpha is 0 everywhere has none: it takes its
// transparency from the mask, read only then (`read_mask` gives the mask's pixels in the same layout;
// a mask pixel whose first byte is 0 is opaque). Any alpha at all is kept as it is.
std::vector<std::uint8_t> rgba_from_icon_bits(std::vector<std::uint8_t> color,
                                              const std::function<std::vector<std::uint8_t>()>& read_mask);

}  // namespace cvn::backend::windows
