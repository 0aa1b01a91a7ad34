#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "platform/image.h"

namespace cvn::backend::linux {

// The icon as 32-bit ARGB words in network byte order (A, R, G, B bytes per pixel), the form tray
// hosts on the session bus read. Fails when the image's size and its pixel buffer disagree.
Result<std::vector<std::uint8_t>> tray_pixmap_argb32(const platform::RgbaImage& image);

}  // namespace cvn::backend::linux
