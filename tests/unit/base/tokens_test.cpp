#include "base/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::base {
namespace {

TEST(FillTokens, EachOccurrenceOnceAndNothingPutInIsReadAgain) {
    struct Case {
        std::string_view source;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", ""},
        {"no tokens here", "no tokens here"},
        {"{{A}}", "1"},
        {"x{{A}}y{{B}}z{{A}}", "x1yTWOz1"},
        {"{{A}}{{A}}", "11"},
        {"{{A}", "{{A}"},              // cut short
        {"{{{A}}}", "{1}"},            // braces around a token stay
        {"{{a}}", "{{a}}"},            // tokens are exact, case included
        {"{{AB}}{{A}}", "long1"},      // the longer of two matching tokens
        {"{{V}}", "{{A}} and {{B}}"},  // a value that holds tokens is put in as it is
        {"{{V}}{{A}}", "{{A}} and {{B}}1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            fill_tokens(c.source, {{"{{A}}", "1"}, {"{{B}}", "TWO"}, {"{{AB}}", "long"}, {"{{V}}", "{{A}} and {{B}}"}}),
            c.expected)
            << c.source;
    }
}

TEST(FillTokens, NoTokensOrEmptyOnesLeaveTheTextAsItIs) {
    EXPECT_EQ(fill_tokens("a {{A}} b", {}), "a {{A}} b");
    EXPECT_EQ(fill_tokens("a {{A}} b", {{"", "x"}}), "a {{A}} b");
    // A value may be empty, and text may hold NUL characters.
    const std::string with_nul("a\0{{A}}b", 8);
    EXPECT_EQ(fill_tokens(with_nul, {{"{{A}}", ""}}), std::string("a\0b", 3));
}

}  // namespace
}  // namespace cvn::base
