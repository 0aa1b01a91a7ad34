/*
 * Pins down two decimal readers by tables of text and expected value, where an empty optional
 * means that the text must be rejected. The general reader takes leading zeros, the canonical one
 * does not, and neither accepts the empty string.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cvn::base {
namespace {

TEST(Decimal, DigitsThatFitAndNothingElse) {
    const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
        {"0", 0},
        {"42", 42},
        {"4294967295", 4294967295u},
        {"007", 7},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1", std::nullopt},
        {"1e3", std::nullopt},
        {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit one
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal<std::uint32_t>(text), value) << text;
    EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
    // One above the largest 64-bit value: overflow must yield no value and not wrap round to 0, as
    // 4294967296 does for the 32-bit reader above.
    EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551616"), std::nullopt);
}

TEST(Decimal, CanonicalHasNoLeadingZero) {
    for (const auto& [text, value] : std::vector<std::pair<std::string_view, std::optional<std::uint64_t>>>{
             {"0", 0}, {"10", 10}, {"00", std::nullopt}, {"01", std::nullopt}, {"", std::nullopt}}) {
        EXPECT_EQ(parse_canonical_decimal<std::uint64_t>(text), value) << text;
    }
}

}  // namespace
}  // namespace cvn::base
