// The backend's own facilities where the core relies on what they produce.

#include "platform/backend.h"

#include <gtest/gtest.h>

#include "bridge/invoke_key.h"
#include "config/config.h"

namespace cvn::backend::linux {
namespace {

TEST(LinuxBackend, DecodesTheDefaultWindowIconAtTheLargeIconSize) {
    // The icon comes out of the real configuration built with the real backend, so decoding is
    // tested on the artwork the program carries.
    const config::Config shipped = config::build_config(*platform::make_backend()).value();
    ASSERT_TRUE(shipped.default_window_icon);
    const platform::RgbaImage& icon = *shipped.default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    ASSERT_EQ(icon.pixels.size(), 32U * 32U * 4U);
    bool transparent = false, opaque = false;
    // Alpha is the fourth byte of a pixel, so the scan starts at 3 and steps by 4, ending at byte
    // 4095 of 4096. Needing both extremes catches an alpha channel that was lost or filled with
    // one value.
    for (std::size_t i = 3; i < icon.pixels.size(); i += 4) {
        transparent = transparent || icon.pixels[i] == 0;
        opaque = opaque || icon.pixels[i] == 255;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(transparent) << "the artwork has transparent corners";
}

TEST(LinuxBackend, InvokeKeysAreTwentyCharactersFreshEachTime) {
    const auto backend = platform::make_backend();
    auto first = bridge::generate_invoke_key(*backend);
    auto second = bridge::generate_invoke_key(*backend);
    // Asserted first, because the comparisons below dereference both results.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 20u);
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace cvn::backend::linux
