/*
 * Converts a BGRA icon bitmap to RGBA in a copy: sizes are checked first, alpha is settled next,
 * and colours are swapped last.
 */
#include "config/icon_pixels.h"

#include <algorithm>
#include <utility>

namespace cvn::config {

Result<platform::RgbaImage> rgba_from_bgra(int width, int height, std::span<const std::uint8_t> colour,
                                           std::span<const std::uint8_t> mask) {
    if (width < 1 || height < 1) return fail("icon has no pixels");
    // Widened before multiplying, so large dimensions do not overflow int.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (colour.size() < size) return fail("icon bitmap is shorter than its size");

    platform::RgbaImage image{
        width, height, std::vector<std::uint8_t>(colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(size))};
    auto& px = image.pixels;
    bool any_alpha = false;
    for (std::size_t i = 3; i < size; i += 4) any_alpha = any_alpha || px[i] != 0;
    // All-zero alpha would make the icon invisible, so the mask decides instead.
    if (!any_alpha) {
        if (mask.size() < size) return fail("icon mask is shorter than its size");
        for (std::size_t i = 0; i < size; i += 4) px[i + 3] = mask[i] == 0 ? 255 : 0;
    }
    // Blue and red trade places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i < size; i += 4) std::swap(px[i], px[i + 2]);
    return image;
}

}  // namespace cvn::config
