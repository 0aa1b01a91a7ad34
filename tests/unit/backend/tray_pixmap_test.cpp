/*
 * Checks that RGBA pixels come out as ARGB bytes, alpha first, and that an image whose size and
 * buffer disagree gives no result.
 */
#include "backend/linux/tray_pixmap.h"

#include <gtest/gtest.h>

namespace cvn::backend::linux {
namespace {

TEST(TrayPixmap, IsArgbInNetworkByteOrderAndRefusesAMismatchedBuffer) {
    const platform::RgbaImage two{2, 1, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}};
    auto argb = tray_pixmap_argb32(two);
    ASSERT_TRUE(argb);
    EXPECT_EQ(*argb, (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xDD, 0xAA, 0xBB, 0xCC}));

    // A 2x2 image needs 16 bytes and a 1x1 image 4, so buffers of 8 and 5 are refused.
    const platform::RgbaImage bad[] = {
        {2, 2, std::vector<std::uint8_t>(8)}, {0, 0, {}}, {-1, 4, {}}, {1, 1, std::vector<std::uint8_t>(5)}};
    for (const auto& image : bad) EXPECT_FALSE(tray_pixmap_argb32(image)) << image.width << "x" << image.height;
}

}  // namespace
}  // namespace cvn::backend::linux
