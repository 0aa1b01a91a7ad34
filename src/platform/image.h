#pragma once
#include <cstdint>
#include <vector>

namespace cvn::platform {

// Straight (non-premultiplied) RGBA, rows top to bottom, 4 bytes a pixel.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace cvn::platform
