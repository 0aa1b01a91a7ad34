// The answers the native side writes for the page, read back by the engine's own JavaScript: what
// the page gets must be the value the command answered with, whatever its text holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/callback_script.h"
#include "bridge/invoke_message.h"
#include "js_engine.h"

namespace cvn::bridge {
namespace {

using testing::Engine;

// JSON arrays whose text is `size` bytes long.
std::string array_of_size(std::size_t size) { return "[\"" + std::string(size - 4, 'x') + "\"]"; }

TEST(AnswerScripts, GiveThePageExactlyTheValue) {
    const std::vector<std::string> cases = {
        R"("it's \"quoted\" \\ back\\slash")",
        "\"line\\u2028para\\u2029\"",
        "{\"a\":\"\xE2\x80\xA8\xE2\x80\xA9\"}",
        R"({"nul":"a\u0000b","controls":"\n\r\t\u0001\u007f"})",
        R"(["\ud800 lone","\udc00","pair \ud83d\udce7"])",
        R"({"__proto__":{"polluted":true},"b":[{"__proto__":1},{"__proto__":2}]})",
        R"({"__proto__":1,"__proto__":2})",
        "[\"caf\xC3\xA9 \xF0\x9F\x93\xA7\",\"'\"]",
        array_of_size(kJsonParseThreshold),
        array_of_size(kJsonParseThreshold + 1),
        "[{\"q\":\"'\\\\\\\"\\u2028\"},\"" + std::string(kJsonParseThreshold, 'z') + "\"]",
        "null",
        "-0.5e-3",
    };
    Engine engine;
    engine.evaluate("var window = { __CVN_BRIDGE__: { runCallback: (id, value) => [id, value] } };");
    for (const std::string& text : cases) {
        auto value = base::parse_json(text);
        ASSERT_TRUE(value) << text;
        const std::string json = base::to_json(*value);
        engine.set("expected", json);
        const std::string is_value =
            " => JSON.stringify(got) === JSON.stringify(JSON.parse(expected)) && "
            "Object.getPrototypeOf(got === null || typeof got !== 'object' ? {} : got) !== null";
        // The script form: evaluated in the page.
        engine.set("script", run_callback_script(7, *value));
        EXPECT_EQ(engine.evaluate("(() => { const [id, got] = eval(script); return id === 7 && ((got)" + is_value +
                                  ")(got); })()"),
                  "true")
            << text;
        // The reply form: read by the page's half of the bridge with JSON.parse.
        engine.set("reply", message_answer(7, *value));
        EXPECT_EQ(engine.evaluate("((got)" + is_value + ")(JSON.parse(reply.slice(reply.indexOf('\\n') + 1)))"), "true")
            << text;
    }
}

TEST(AnswerScripts, BytesComeBackAsTheirBytes) {
    Engine engine;
    engine.evaluate("var window = { __CVN_BRIDGE__: { runCallback: (id, value) => [id, value] } };");
    const Bytes bytes{0, 1, 127, 128, 255};
    engine.set("script", run_callback_script(1, bytes));
    EXPECT_EQ(engine.evaluate("Array.from(new Uint8Array(eval(script)[1])).join()"), "0,1,127,128,255");
    engine.set("reply", message_answer(1, bytes));
    EXPECT_EQ(engine.evaluate("Array.from(new Uint8Array(JSON.parse(reply.slice(3)))).join()"), "0,1,127,128,255");
}

}  // namespace
}  // namespace cvn::bridge
