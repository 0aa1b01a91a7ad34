/*
 * Moves each pixel's alpha byte from last to first, once the buffer's length is known to match the
 * dimensions.
 */
#include "backend/linux/tray_pixmap.h"

#include <string>

namespace cvn::backend::linux {

Result<std::vector<std::uint8_t>> tray_pixmap_argb32(const platform::RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return fail("the tray icon image is empty");
    // Widened before multiplying, so a large icon cannot overflow int; 22x22 gives 1936.
    const auto expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (image.pixels.size() != expected) {
        return fail("the tray icon image holds " + std::to_string(image.pixels.size()) + " bytes, not " +
                    std::to_string(expected) + " for " + std::to_string(image.width) + "x" +
                    std::to_string(image.height));
    }
    std::vector<std::uint8_t> out(expected);
    for (std::size_t i = 0; i < expected; i += 4) {
        // Written byte by byte, so the host's endianness does not matter: 10 20 30 FF becomes FF
        // 10 20 30.
        out[i] = image.pixels[i + 3];
        out[i + 1] = image.pixels[i];
        out[i + 2] = image.pixels[i + 1];
        out[i + 3] = image.pixels[i + 2];
    }
    return out;
}

}  // namespace cvn::backend::linux
