#include "base/utf8.h"

#include <gtest/gtest.h>

namespace cvn::base {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Utf8, RepairReplacesEachMaximalSubpart) {
    struct Case {
        std::string input;
        std::string repaired;
    };
    const std::string r = kFffd;
    const Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\xB2", "caf\xC3\xA9 \xF0\x9F\x9A\xB2"},
        {"a\x80"
         "b",
         "a" + r + "b"},                      // lone continuation byte
        {"\xC0\xAF", r + r},                  // overlong: two subparts
        {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xE2\x82", r},                      // truncated: one subpart
        {"\xF0\x9F\x9A"
         "x",
         r + "x"},                                     // truncated four-byte form
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},  // truncation then a good sequence
        {"\xFF\xFE", r + r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is well-formed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repair_utf8(c.input), c.repaired);
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.repaired);
    }
    EXPECT_TRUE(is_valid_utf8(kFffd));  // an actual U+FFFD is fine
}

TEST(Utf8, Utf16Conversion) {
    EXPECT_EQ(utf8_to_utf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2"), u"a\u00e9\u20ac\U0001F6B2");
    EXPECT_EQ(utf8_to_utf16("x\xC3"), u"x\uFFFD");
    EXPECT_EQ(utf16_to_utf8(u"a\u00e9\u20ac\U0001F6B2"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2");
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC00, 0};
    const char16_t reversed[] = {0xDC00, 0xD800, 0};
    EXPECT_EQ(utf16_to_utf8(lone_high), std::string("a") + kFffd + "b");
    EXPECT_EQ(utf16_to_utf8(lone_low), kFffd);
    EXPECT_EQ(utf16_to_utf8(reversed), std::string(kFffd) + kFffd);
}

}  // namespace
}  // namespace cvn::base
