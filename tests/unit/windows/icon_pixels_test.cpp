/*
 * Checks the conversion of icon pixels from blue-green-red-alpha to red-green-blue-alpha, and when
 * the mask is read to supply a missing alpha.
 */
#include "backend/windows/icon_pixels.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IconPixels, AnImageWithoutAlphaTakesItFromTheMask) {
    int mask_reads = 0;
    // Two pixels, blue-green-red-alpha, alpha 0 throughout; the mask makes the first opaque.
    const Bytes rgba = rgba_from_icon_bits({1, 2, 3, 0, 4, 5, 6, 0}, [&] {
        ++mask_reads;
        // A mask value of 0 gives alpha 255, and 255 gives alpha 0.
        return Bytes{0, 0, 0, 0, 255, 255, 255, 0};
    });
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 0}));
    EXPECT_EQ(mask_reads, 1);
}

TEST(IconPixels, AnyAlphaIsKeptAndTheMaskNotRead) {
    int mask_reads = 0;
    // The second pixel's alpha of 1 is enough: the first keeps its 0.
    const Bytes rgba = rgba_from_icon_bits({1, 2, 3, 0, 4, 5, 6, 1}, [&] {
        ++mask_reads;
        return Bytes{};
    });
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 0, 6, 5, 4, 1}));
    EXPECT_EQ(mask_reads, 0);
}

TEST(IconPixels, AMaskThatCannotBeReadLeavesTheImageTransparent) {
    // An empty mask stands for a failed read.
    EXPECT_EQ(rgba_from_icon_bits({1, 2, 3, 0}, [] { return Bytes{}; }), (Bytes{3, 2, 1, 0}));
}

}  // namespace
}  // namespace cvn::backend::windows
