#include "base/z85.h"

#include <gtest/gtest.h>

#include <array>

namespace cvn::base {
namespace {

TEST(Z85, RfcTestVector) {
    const std::array<std::uint8_t, 8> data = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    const auto encoded = z85_encode(data);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, "HelloWorld");
    const auto decoded = z85_decode("HelloWorld");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::vector<std::uint8_t>(data.begin(), data.end()));
}

TEST(Z85, SixteenBytesGiveTwentyCharactersAndRoundTrip) {
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 250);
    const auto encoded = z85_encode(key);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size(), 20u);
    EXPECT_EQ(*z85_decode(*encoded), std::vector<std::uint8_t>(key.begin(), key.end()));
    const std::array<std::uint8_t, 4> ones = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(*z85_encode(ones), "%nSc0");
}

TEST(Z85, Errors) {
    const std::array<std::uint8_t, 3> odd = {1, 2, 3};
    const auto encoded = z85_encode(odd);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().message, kZ85LengthError);
    EXPECT_FALSE(z85_decode("Hello1"));  // not a multiple of 5
    EXPECT_FALSE(z85_decode("Hell~"));   // not in the alphabet
    EXPECT_FALSE(z85_decode("%%%%%"));   // above 2^32 - 1
}

}  // namespace
}  // namespace cvn::base
