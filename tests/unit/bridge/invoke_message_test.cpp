/*
 * Feeds JSON texts to parse_invoke_message and compares the parsed fields or the error text, then
 * checks the strings that message_answer and message_refusal build for the way back. The origin is
 * not read from the JSON: it is the second argument, handed through as given. A reply starts with
 * one letter for its kind. After j (JSON) or b (bytes) come the callback number and a newline;
 * after c comes only the refusal text.
 */
#include "bridge/invoke_message.h"

#include <gtest/gtest.h>

namespace cvn::bridge {
namespace {

TEST(InvokeMessage, ReadsABridgeMessage) {
    auto r = parse_invoke_message(
        R"({"cmd":"plugin:opener|open_url","callback":7,"error":4294967295,"payload":{"url":"https://x"},)"
        R"("options":{"headers":{"A":"b"},"customProtocolIpcBlocked":true},"__cvnInvokeKey":"key"})",
        "https://frame.example/page");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->command, "plugin:opener|open_url");
    EXPECT_EQ(r->callback, 7u);
    // 4294967295 is 2^32 - 1, the largest number accepted; the malformed cases below refuse
    // 4294967296.
    EXPECT_EQ(r->error, 4294967295u);
    EXPECT_EQ(r->invoke_key, "key");
    EXPECT_EQ(r->origin, "https://frame.example/page");
    EXPECT_EQ(r->headers, (platform::HttpHeaders{{"A", "b"}}));
    EXPECT_EQ(base::to_json(std::get<base::JsonValue>(r->payload)), R"({"url":"https://x"})");

    // JSON.stringify drops an undefined payload and options.
    auto bare = parse_invoke_message(R"({"cmd":"c","callback":1,"error":2,"__cvnInvokeKey":"k"})", "u");
    ASSERT_TRUE(bare);
    // An absent payload becomes a JSON null, not empty bytes; std::get would throw if the variant
    // held Bytes.
    EXPECT_TRUE(std::get<base::JsonValue>(bare->payload).is_null());
}

TEST(InvokeMessage, MalformedMessagesAreDescribed) {
    // Begins with a comma and leaves the object open, so it fits behind the last member and each
    // case adds its own closing brace.
    const std::string key = R"(,"__cvnInvokeKey":"k")";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "invalid bridge message: "},
        {"[]", "invalid bridge message: expected a JSON object"},
        {R"({"callback":1,"error":2)" + key + "}", "invalid bridge message: missing field `cmd`"},
        {R"({"cmd":5,"callback":1,"error":2)" + key + "}", "invalid bridge message: `cmd` must be a string"},
        {R"({"cmd":"c","error":2)" + key + "}", "invalid bridge message: missing field `callback`"},
        {R"({"cmd":"c","callback":"1","error":2)" + key + "}", "invalid bridge message: `callback` must be a number"},
        {R"({"cmd":"c","callback":1.5,"error":2)" + key + "}",
         "invalid bridge message: `callback` must be an unsigned 32-bit integer"},
        {R"({"cmd":"c","callback":1,"error":-1)" + key + "}",
         "invalid bridge message: `error` must be an unsigned 32-bit integer"},
        {R"({"cmd":"c","callback":1,"error":4294967296)" + key + "}",
         "invalid bridge message: `error` must be an unsigned 32-bit integer"},
        {R"({"cmd":"c","callback":1,"error":2,"options":3)" + key + "}",
         "invalid bridge message: `options` must be an object"},
        {R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"a":1}})" + key + "}",
         "invalid bridge message: header `a` must be a string"},
        {R"({"cmd":"c","callback":1,"error":2})", "invalid bridge message: missing field `__cvnInvokeKey`"},
        {R"({"cmd":"c","callback":1,"error":2,"__cvnInvokeKey":null})",
         "invalid bridge message: `__cvnInvokeKey` must be a string"},
    };
    for (const auto& [text, description] : cases) {
        auto r = parse_invoke_message(text, "u");
        ASSERT_FALSE(r) << text;
        // Only the start is compared, because for text that is no JSON at all the parser's own
        // detail follows the colon.
        EXPECT_TRUE(r.error().message.starts_with(description)) << text << " -> " << r.error().message;
    }
}

TEST(InvokeMessage, RepliesNameTheirKindAndCallback) {
    EXPECT_EQ(message_answer(4294967295u, *base::parse_json(R"({"a":"\u2028"})")),
              "j4294967295\n{\"a\":\"\xE2\x80\xA8\"}");
    EXPECT_EQ(message_answer(7, Bytes{0, 255}), "b7\n[0,255]");
    EXPECT_EQ(message_answer(7, Bytes{}), "b7\n[]");
    // The text is passed on raw: quotes and the newline are neither escaped nor wrapped as a JSON
    // string.
    EXPECT_EQ(message_refusal("bad \"x\"\n"), "cbad \"x\"\n");
}

}  // namespace
}  // namespace cvn::bridge
