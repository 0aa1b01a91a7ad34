#include "base/json.h"

#include <gtest/gtest.h>

namespace cvn::base {
namespace {

TEST(Json, ParsesAndSerializesValues) {
    const auto value = parse_json(R"( {"a": [1, -2.5e3, true, false, null], "s": "x\"\\\/\n\u00e9\ud83d\udeb2", "a": 9007199254740993} )");
    ASSERT_TRUE(value) << value.error().message;
    ASSERT_TRUE(value->is_object());
    EXPECT_EQ(value->find("a")->as_number().text, "9007199254740993");  // last duplicate wins, exact text kept
    EXPECT_EQ(value->find("s")->as_string(), "x\"\\/\n\xC3\xA9\xF0\x9F\x9A\xB2");
    EXPECT_EQ(to_json(*value), R"({"a":[1,-2.5e3,true,false,null],"s":"x\"\\/\n)"
                               "\xC3\xA9\xF0\x9F\x9A\xB2"
                               R"(","a":9007199254740993})");
    EXPECT_EQ(to_json(JsonValue(0.5)), "0.5");
    EXPECT_EQ(to_json(JsonValue(std::string("\x01"))), R"("\u0001")");
}

TEST(Json, LoneSurrogateEscapesBecomeReplacementCharacters) {
    EXPECT_EQ(parse_json(R"("\ud800x")")->as_string(), "\xEF\xBF\xBDx");
    EXPECT_EQ(parse_json(R"("\udc00\ud800\u0041")")->as_string(), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");
}

TEST(Json, RejectsMalformedText) {
    const char* bad[] = {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "-", "tru", "\"abc", "\"\t\"",
                         "\"\\x\"", "\"\\u12\"", "[1] 2", "{\"a\":1,}", "\"\xC3\"", "NaN"};
    for (const char* text : bad) EXPECT_FALSE(parse_json(text)) << text;
    EXPECT_FALSE(parse_json(std::string(1000, '[') + std::string(1000, ']')));  // too deep
    EXPECT_TRUE(parse_json(std::string(100, '[') + std::string(100, ']')));
}

}  // namespace
}  // namespace cvn::base
