#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace cvn::platform {

// Straight (non-premultiplied) RGBA, rows top to bottom, 4 bytes a pixel.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// One stored square icon image: its side in pixels and its PNG bytes.
struct IconImage {
    int size = 0;
    std::string_view png;
};

}  // namespace cvn::platform
