#include "bridge/callback_script.h"

#include <gtest/gtest.h>

namespace cvn::bridge {
namespace {

base::JsonValue json(std::string_view text) { return *base::parse_json(text); }

TEST(CallbackScript, SmallValuesAreWrittenAsJson) {
    EXPECT_EQ(run_callback_script(42, json(R"({"a":[1,"b"]})")),
              R"(window.__CVN_BRIDGE__.runCallback(42, {"a":[1,"b"]}))");
    EXPECT_EQ(run_callback_script(4294967295u, json(R"("Command show not found")")),
              R"(window.__CVN_BRIDGE__.runCallback(4294967295, "Command show not found"))");
    EXPECT_EQ(run_callback_script(1, json("null")), "window.__CVN_BRIDGE__.runCallback(1, null)");
    EXPECT_EQ(run_callback_script(1, Bytes{0, 255}),
              "window.__CVN_BRIDGE__.runCallback(1, new Uint8Array([0,255]).buffer)");
    // Line and paragraph separators end a literal in older engines; they are escaped even inline.
    EXPECT_EQ(value_expression(json("\"a\xE2\x80\xA8z\xE2\x80\xA9\"")), R"("a\u2028z\u2029")");
}

// A JSON array whose text is exactly `size` bytes long.
std::string array_of_size(std::size_t size) { return "[\"" + std::string(size - 4, 'x') + "\"]"; }

TEST(CallbackScript, LargeObjectsAndArraysGoThroughJsonParse) {
    const std::string at_limit = array_of_size(kJsonParseThreshold);
    EXPECT_EQ(value_expression(json(at_limit)), at_limit);
    const std::string over = array_of_size(kJsonParseThreshold + 1);
    EXPECT_EQ(value_expression(json(over)), "JSON.parse('" + over + "')");
    // An object literal would take "__proto__" for the prototype; JSON.parse keeps it a member.
    EXPECT_EQ(value_expression(json(R"({"__proto__":{"a":1},"b":[{"__proto__":2}]})")),
              R"(JSON.parse('{"__proto__":{"a":1},"b":[{"__proto__":2}]}'))");
    // A long string is not an object or array and stays inline.
    const std::string text = "\"" + std::string(20000, 'y') + "\"";
    EXPECT_EQ(value_expression(json(text)), text);
}

TEST(CallbackScript, SingleQuotedLiteralEscapesEverythingThatCouldEndIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "'plain'"},
        {"it's", R"('it\'s')"},
        {R"(a\b)", R"('a\\b')"},
        {R"(\')", R"('\\\'')"},
        {"line\nbreak\r", R"('line\x0abreak\x0d')"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"('\u2028\u2029')"},
        {std::string("nul\0", 4), R"('nul\x00')"},
        {"\x7f", R"('\x7f')"},
        {"caf\xC3\xA9 \xF0\x9F\x93\xA7", "'caf\xC3\xA9 \xF0\x9F\x93\xA7'"},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(single_quoted_literal(text), literal) << text;

    // In the JSON.parse form the JSON's own escapes survive: \" stays \" after the literal is read.
    std::string big = R"([{"q":"it's \"quoted\" \\ back)" + std::string("\xE2\x80\xA8") + R"("},")" +
                      std::string(kJsonParseThreshold, 'z') + R"("])";
    const std::string expression = value_expression(json(big));
    ASSERT_TRUE(expression.starts_with("JSON.parse('[{\"q\":\"it\\'s \\\\\"quoted\\\\\" \\\\\\\\ back\\u2028\"}"))
        << expression.substr(0, 80);
}

}  // namespace
}  // namespace cvn::bridge
