/*
 * Makes RGBA pixels from an icon's BGRA ones by looking for any non-zero alpha, filling alpha from
 * the mask when there is none, then swapping blue and red.
 */
#include "backend/windows/icon_pixels.h"

#include <utility>

namespace cvn::backend::windows {

std::vector<std::uint8_t> rgba_from_icon_bits(std::vector<std::uint8_t> color,
                                              const std::function<std::vector<std::uint8_t>()>& read_mask) {
    bool has_alpha = false;
    for (std::size_t i = 3; i < color.size(); i += 4) {
        if (color[i] != 0) {
            has_alpha = true;
            break;
        }
    }
    if (!has_alpha) {
        const std::vector<std::uint8_t> mask = read_mask ? read_mask() : std::vector<std::uint8_t>{};
        for (std::size_t i = 0; i + 3 < color.size(); i += 4) {
            // Pixels past the end of a short or absent mask become transparent.
            const bool opaque = i < mask.size() && mask[i] == 0;
            color[i + 3] = opaque ? 255 : 0;
        }
    }
    for (std::size_t i = 0; i + 3 < color.size(); i += 4) std::swap(color[i], color[i + 2]);
    return color;
}

}  // namespace cvn::backend::windows
