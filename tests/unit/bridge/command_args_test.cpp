/*
 * Checks how a command's arguments are read from its invoke payload by key and type, and the exact
 * error text when a read fails. Each test parses a JSON payload, wraps it in CommandArgs under the
 * command name notify, then reads keys through required or optional. A read gives either the
 * converted value or an error whose message names the command and the key. The messages are
 * compared whole, so a change of wording in the reader shows up here.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

namespace cvn::bridge {
namespace {

// Dereferences the parse result unchecked, so the text passed in must be valid JSON.
InvokeBody json(std::string_view text) { return *base::parse_json(text); }

TEST(CommandArgs, ReadsValuesByKey) {
    const InvokeBody payload = json(R"({"title":"Hi","silent":true,"id":7,"tags":["a","b"],"none":null})");
    const CommandArgs args("notify", payload);
    EXPECT_EQ(args.required<std::string>("title").value(), "Hi");
    EXPECT_TRUE(args.required<bool>("silent").value());
    EXPECT_EQ(args.required<std::uint32_t>("id").value(), 7u);
    EXPECT_EQ(args.required<std::vector<std::string>>("tags").value(), (std::vector<std::string>{"a", "b"}));
    // An absent key and a key holding null both read as an empty optional, which is a success and
    // not an error.
    EXPECT_EQ(args.optional<std::string>("absent").value(), std::nullopt);
    EXPECT_EQ(args.optional<std::string>("none").value(), std::nullopt);
    EXPECT_EQ(args.optional<std::int64_t>("id").value(), 7);
}

TEST(CommandArgs, TheThreeArgumentErrors) {
    const InvokeBody payload = json(R"({"title":5,"id":-1,"tags":["a",2],"none":null,"big":1.5})");
    const CommandArgs args("notify", payload);
    // Turns either outcome into text, so a read that wrongly succeeds shows as a failed comparison
    // rather than an access to an error that is not there.
    auto message = [](const auto& result) { return result ? std::string("<ok>") : result.error().message; };
    EXPECT_EQ(message(args.required<std::string>("body")), "command notify missing required key body");
    EXPECT_EQ(message(args.required<std::string>("title")),
              "invalid args `title` for command `notify`: invalid type: number `5`, expected a string");
    // Optional forgives absence, not a wrong type: a key that is present fails with the same text
    // as under required.
    EXPECT_EQ(message(args.optional<std::string>("title")),
              "invalid args `title` for command `notify`: invalid type: number `5`, expected a string");
    // For required, null is a value of the wrong type; the missing-key text is kept for a key that
    // is not there.
    EXPECT_EQ(message(args.required<std::string>("none")),
              "invalid args `none` for command `notify`: invalid type: null, expected a string");
    EXPECT_EQ(message(args.required<std::uint32_t>("id")),
              "invalid args `id` for command `notify`: invalid type: number `-1`, expected an unsigned 32-bit integer");
    EXPECT_EQ(message(args.required<std::int64_t>("big")),
              "invalid args `big` for command `notify`: invalid type: number `1.5`, expected an integer");
    // The second element fails, so the message quotes 2 and the element type, while the key stays
    // tags with no index.
    EXPECT_EQ(message(args.required<std::vector<std::string>>("tags")),
              "invalid args `tags` for command `notify`: invalid type: number `2`, expected a string");

    const InvokeBody bytes = Bytes{1, 2, 3};
    const CommandArgs raw("notify", bytes);
    EXPECT_EQ(message(raw.required<std::string>("title")),
              "command notify expected a value for key title but the IPC call used a bytes payload");
    EXPECT_EQ(message(raw.optional<std::string>("title")),
              "command notify expected a value for key title but the IPC call used a bytes payload");
    ASSERT_NE(raw.bytes(), nullptr);

    // A null payload has no keys; any other non-object cannot hold arguments.
    const InvokeBody null = json("null");
    EXPECT_EQ(message(CommandArgs("notify", null).required<std::string>("title")),
              "command notify missing required key title");
    const InvokeBody number = json("3");
    EXPECT_EQ(message(CommandArgs("notify", number).required<std::string>("title")),
              "invalid args `title` for command `notify`: invalid type: number `3`, expected an object of arguments");
}

// Each integer type's range, at both ends and one past: an int64 argument holds what a double holds
// exactly, a uint32 one what 32 bits hold.
TEST(CommandArgs, IntegersAtTheEndsOfTheirRange) {
    // 9007199254740991 is 2^53 - 1. The next integer, 2^53, is refused because 2^53 + 1 rounds to
    // the same double, so the two could not be told apart. 4294967295 is 2^32 - 1.
    const InvokeBody payload = json(R"({"i0":9007199254740991,"i1":9007199254740992,"i2":-9007199254740991,)"
                                    R"("i3":-9007199254740992,"u0":0,"u1":-1,"u2":4294967295,"u3":4294967296})");
    const CommandArgs args("notify", payload);
    const auto int64 = [&](const char* key) {
        const auto read = args.required<std::int64_t>(key);
        return read ? std::to_string(*read) : read.error().message;
    };
    const auto uint32 = [&](const char* key) {
        const auto read = args.required<std::uint32_t>(key);
        return read ? std::to_string(*read) : read.error().message;
    };
    const auto error = [](const char* key, const char* number, const char* expected) {
        return std::string("invalid args `") + key + "` for command `notify`: invalid type: number `" + number +
               "`, expected " + expected;
    };
    const std::pair<std::string, std::string> cases[] = {
        {int64("i0"), "9007199254740991"},
        {int64("i1"), error("i1", "9007199254740992", "an integer")},
        {int64("i2"), "-9007199254740991"},
        {int64("i3"), error("i3", "-9007199254740992", "an integer")},
        {uint32("u0"), "0"},
        {uint32("u1"), error("u1", "-1", "an unsigned 32-bit integer")},
        {uint32("u2"), "4294967295"},
        {uint32("u3"), error("u3", "4294967296", "an unsigned 32-bit integer")},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace cvn::bridge
