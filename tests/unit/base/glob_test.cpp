/*
 * Holds glob_match against a fixed table of pattern and text pairs, then against the C library's
 * fnmatch on random pairs. The table pins down case-sensitive matching of the whole text and what
 * becomes of incomplete patterns. The random comparison is compiled only where fnmatch.h can be
 * included; elsewhere that test reports itself as skipped.
 */
#include "base/glob.h"

#include <gtest/gtest.h>
#if __has_include(<fnmatch.h>)
#include <fnmatch.h>
#define CVN_HAVE_FNMATCH 1
#endif

#include <random>
#include <string>

namespace cvn::base {
namespace {

TEST(Glob, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "Main", false},
        {"https://*", "https://", true},
        {"https://*", "https://example.com/a/b?c#d", true},
        {"https://*", "HTTPS://x", false},
        {"https://*", "http://x", false},
        {"mailto:*", "mailto:someone@example.com", true},
        {"*", "", true},
        {"*", ".hidden/x", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c",
         "a\xC3\xA9"
         "c",
         true},  // one character, two bytes
        {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[[:digit:]]*", "7up", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a\\", "a\\", false},  // a trailing backslash never matches
        {"[ab", "[ab", true},   // an unclosed bracket is literal
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
    }
}

// Random patterns and texts over a small alphabet, so that metacharacters meet often.
TEST(Glob, AgreesWithFnmatch) {
#ifndef CVN_HAVE_FNMATCH
    GTEST_SKIP() << "needs a POSIX host: fnmatch, which this test holds the glob against, is POSIX's";
#else
    // The fixed seed gives the same sequence on each run, so a disagreement can be reproduced.
    std::mt19937 random(20240607);
    const std::string pattern_alphabet = "ab/.*?[]!^-\\:";
    const std::string text_alphabet = "ab/.*?[]!^-\\:";
    const auto draw = [&](const std::string& alphabet, std::size_t max_length) {
        std::string out;
        // The modulus is one above the maximum, so lengths run from 0 to 8 here and empty patterns
        // and texts are drawn too.
        const std::size_t length = random() % (max_length + 1);
        for (std::size_t i = 0; i < length; ++i) out += alphabet[random() % alphabet.size()];
        return out;
    };
    int disagreements = 0;
    // Stopping at ten disagreements keeps one broken rule from flooding the log.
    for (int i = 0; i < 200000 && disagreements < 10; ++i) {
        const std::string pattern = draw(pattern_alphabet, 8);
        const std::string text = draw(text_alphabet, 8);
        // Class names are covered above; collating symbols and equivalence classes are not supported.
        if (pattern.find("[:") != std::string::npos || pattern.find("[.") != std::string::npos) continue;
        // With flags 0 wildcards also match a slash and a leading period, as the table expects of
        // "*" against ".hidden/x". A nonzero result, be it a mismatch or an error, counts as no
        // match.
        const bool expected = fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
        if (glob_match(pattern, text) != expected) {
            ++disagreements;
            ADD_FAILURE() << "pattern <" << pattern << "> text <" << text << "> fnmatch says " << expected;
        }
    }
#endif
}

}  // namespace
}  // namespace cvn::base
