/*
 * Exercises three ways of reading JSON and one of writing it: parse_json builds a whole tree,
 * skip_json_value checks one value and splits it from the text after it, JsonObjectReader walks an
 * object member by member, and to_json turns values back into text. A parsed number carries both
 * its source text and a double, so the tests check the exact text and the rounded value
 * separately. The locale test changes state of the whole process, through a guard that restores it
 * when its scope ends.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace cvn::base {
namespace {

TEST(Json, ParsesAndSerializesValues) {
    const auto value = parse_json(
        R"( {"a": [1, -2.5e3, true, false, null], "s": "x\"\\\/\n\u00e9\ud83d\udeb2", "a": 9007199254740993} )");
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
    EXPECT_EQ(parse_json(R"("\udc00\ud800\u0041")")->as_string(),
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "A");
}

TEST(Json, RejectsMalformedText) {
    const char* bad[] = {"",      "{",      "[1,]",    "{\"a\" 1}", "01",    "1.",         "-",        "tru",
                         "\"abc", "\"\t\"", "\"\\x\"", "\"\\u12\"", "[1] 2", "{\"a\":1,}", "\"\xC3\"", "NaN"};
    for (const char* text : bad) EXPECT_FALSE(parse_json(text)) << text;
    EXPECT_FALSE(parse_json(std::string(1000, '[') + std::string(1000, ']')));  // too deep
    EXPECT_TRUE(parse_json(std::string(100, '[') + std::string(100, ']')));
}

// Every array, object, string, number and literal is a value; member names are not. The bound
// holds at its number and refuses one past, wherever in the text the value past it stands.
TEST(Json, TheValuesAParseBuildsAreBounded) {
    const JsonLimits three{.max_depth = 512, .max_values = 3};
    // For example, {"a":"x","b":[null]} holds the object, the string, the array and the null,
    // which makes 4 and is refused, while the same text with an empty array makes 3 and passes.
    for (const auto& [text, values] :
         {std::pair{"[1,2]", 3}, std::pair{"[1,2,3]", 4}, std::pair{R"({"a":"x","b":[]})", 3},
          std::pair{R"({"a":"x","b":[null]})", 4}, std::pair{"[[[]]]", 3}, std::pair{"[[[[]]]]", 4}}) {
        const auto parsed = parse_json(text, three);
        EXPECT_EQ(static_cast<bool>(parsed), values <= 3) << text;
        if (!parsed) {
            EXPECT_TRUE(parsed.error().message.ends_with(": more than 3 values")) << parsed.error().message;
        }
    }
    EXPECT_EQ(parse_json("[1,2,3]", JsonLimits{.max_depth = 512, .max_values = 4})->as_array().size(), 3u);
}

// Checked as a parse checks, nothing built: the same texts fail, the value's own text comes back.
TEST(Json, SkippingAValueChecksItAsAParseDoes) {
    const char* bad[] = {"",      "{",      "[1,]",    "{\"a\" 1}", "[01]",       "1.",       "-",  "tru",
                         "\"abc", "\"\t\"", "\"\\x\"", "\"\\u12\"", "{\"a\":1,}", "\"\xC3\"", "NaN"};
    for (const char* text : bad) EXPECT_FALSE(skip_json_value(text)) << text;
    // Skipping stops after the first complete value, so "01" is a zero followed by "1". That is
    // why the list above has "[01]" where the parse test has "01".
    EXPECT_EQ(skip_json_value("01")->second, "1") << "a value, and what follows it";
    EXPECT_FALSE(skip_json_value(std::string(1000, '[') + std::string(1000, ']')));
    const auto skipped = skip_json_value(R"(  {"a":[1,"\u00e9",{"b":null}]} , rest)");
    ASSERT_TRUE(skipped) << skipped.error().message;
    // The whitespace before the value is dropped, but the value's own text is returned as written,
    // with its escape not decoded.
    EXPECT_EQ(skipped->first, R"({"a":[1,"\u00e9",{"b":null}]})");
    EXPECT_EQ(skipped->second, " , rest");
}

TEST(Json, AnObjectReadMemberByMember) {
    // Each next_name is followed by one value or skip_value before the next name is asked for. The
    // result has two layers: the outer one is empty on an error, the inner one at the end of the
    // object, so a name takes two dereferences and the end only one.
    JsonObjectReader reader(R"( {"a": [1, 2], "b": {"c": "d"}, "e": 5} )");
    EXPECT_EQ(**reader.next_name(), "a");
    EXPECT_EQ(*reader.skip_value(), "[1, 2]");
    EXPECT_EQ(**reader.next_name(), "b");
    EXPECT_EQ(to_json(*reader.value()), R"({"c":"d"})");
    EXPECT_EQ(**reader.next_name(), "e");
    EXPECT_EQ(reader.value()->as_number().text, "5");
    EXPECT_FALSE(*reader.next_name());
    EXPECT_FALSE(*reader.next_name());

    EXPECT_EQ(JsonObjectReader("[]").next_name().error().message, "expected a JSON object");
    EXPECT_FALSE(*JsonObjectReader("{}").next_name());
    for (const char* text : {R"({"a":1)", R"({"a":1} x)", R"({"a" 1})", R"({a:1})"}) {
        JsonObjectReader broken(text);
        bool failed = false;
        // An error may surface in next_name or in value, so both are watched. These texts have at
        // most one member, so three rounds are enough to reach the error or the end.
        for (int i = 0; i < 3 && !failed; ++i) {
            auto name = broken.next_name();
            if (!name) {
                failed = true;
            } else if (*name) {
                failed = !broken.value();
            } else {
                break;
            }
        }
        EXPECT_TRUE(failed) << text;
    }
}

// The toolkit sets the process locale from the environment at start-up; where the decimal mark is a
// comma, a C library number reader would stop at the '.' of "7.5".
class GermanLocale {
public:
    // Calling setlocale with a null name only queries. The answer is copied into a string because
    // a later setlocale call may overwrite the buffer it points to.
    GermanLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { entered_ = std::setlocale(LC_ALL, kName) != nullptr; }
    ~GermanLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    // A copy would restore the locale a second time, at the end of its own scope.
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

#ifdef _WIN32
    // Windows names its locales by language and country; the C runtime has no UTF-8 one.
    static constexpr const char* kName = "German_Germany.1252";
#else
    static constexpr const char* kName = "de_DE.UTF-8";
#endif
    bool entered() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};

TEST(Json, NumbersIgnoreTheProcessLocale) {
    const GermanLocale german;
    ASSERT_TRUE(german.entered()) << "the locale " << GermanLocale::kName
                                  << " is not installed; the setup (scripts/deps/locale.txt, scripts/test) must "
                                     "provide it";
    // Without a decimal comma the checks below would pass even for a reader that depends on the
    // locale.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale no longer shows the fault";

    const struct {
        const char* text;
        double value;
    } cases[] = {{"7.5", 7.5}, {"-0.25e1", -2.5}, {"1E-3", 0.001}, {"[0.5]", 0.5}};
    for (const auto& c : cases) {
        const auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        const JsonValue& number = parsed->is_array() ? parsed->as_array().at(0) : *parsed;
        EXPECT_EQ(number.as_number().value, c.value) << c.text;
    }
    EXPECT_EQ(to_json(JsonValue(-1234.5)), "-1234.5");
    EXPECT_EQ(to_json(JsonValue(0.001)), "0.001");
}

// Beyond the range of a double a number reads as JSON.parse in the page reads it: the correctly
// rounded value, an infinity or a zero of the number's sign. Its text still round-trips.
TEST(Json, NumbersBeyondTheRangeOfADouble) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // With 400 zeros, "1" and the zeros is 1e400, and e-50 still leaves 1e350, above the largest
    // double of about 1.8e308. After "0." they give 1e-401, and e50 lifts that only to 1e-351,
    // which rounds to zero.
    const std::string zeros(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"0.00001e400", kInf},
        {"1.7976931348623159e308", kInf},
        {"1e99999999999999999999", kInf},
        {"1" + zeros, kInf},
        {"-1" + zeros + "e-50", -kInf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"123456e-330", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"0." + zeros + "1", 0.0},
        {"0." + zeros + "1e50", 0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"5e-324", 5e-324},
        {"0.001e311", 1e308},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        const double value = parsed->as_number().value;
        EXPECT_EQ(value, c.value) << c.text;
        // Negative and positive zero compare equal, so only the sign bit tells -1e-400 from
        // 1e-400.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        EXPECT_EQ(to_json(*parsed), c.text);
    }
}

}  // namespace
}  // namespace cvn::base
