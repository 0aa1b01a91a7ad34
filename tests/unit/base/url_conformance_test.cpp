// The URL parser against urltestdata.json and toascii.json of the web platform tests.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "base/url.h"
#include "conformance_data.h"

namespace cvn::base {
namespace {

using testing::string_member;

// Cases that cannot pass with the IDNA library (libidn2 implements IDNA2008 with the UTS #46
// mapping; it has no switch for the URL Standard's lax UTS #46 validity rules), keyed by input.
const std::map<std::string, std::string, std::less<>> kUrlSkips = {
    {"ftp://%e2%98%83", "U+2603 is valid in UTS #46 but disallowed by IDNA2008"},
    {"https://%e2%98%83", "U+2603 is valid in UTS #46 but disallowed by IDNA2008"},
};

const std::map<std::string, std::string, std::less<>> kToAsciiSkips = {
    {"a\u2020--", "libidn2 always checks hyphens (CheckHyphens=false cannot be expressed)"},
    {"-\u2020", "libidn2 always checks hyphens (CheckHyphens=false cannot be expressed)"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
     "libidn2 always checks the DNS label length (VerifyDnsLength=false cannot be expressed)"},
    {"www.lookout\u2027net", "U+2027 is valid in UTS #46 but disallowed by IDNA2008"},
    {"look\u180eout.net", "U+180E is ignored by current UTS #46 tables, not by libidn2's"},
    {"look\u206bout.net", "U+206B is ignored by current UTS #46 tables, not by libidn2's"},
    {"\u2665.net", "U+2665 is valid in UTS #46 but disallowed by IDNA2008"},
    {"\u04c0.com", "U+04C0 is mapped by UTS #46 but disallowed by IDNA2008"},
    {"\U0002f868.com", "U+2F868 is mapped to U+36FC by UTS #46 but disallowed by IDNA2008"},
    {"\u2183.com", "U+2183 is mapped by UTS #46 but disallowed by IDNA2008"},
    {"\u1e9e.com", "U+1E9E is mapped to U+00DF by UTS #46 but disallowed by IDNA2008"},
    {"\u1e9e.foo.com", "U+1E9E is mapped to U+00DF by UTS #46 but disallowed by IDNA2008"},
};

// Parses each entry that is not skipped, against its base if it has one, and expects either a
// failure or a match in every listed part. If the data cannot be loaded, the macro on the first
// line returns from the test.
TEST(UrlConformance, UrlTestData) {
    CVN_LOAD_CONFORMANCE(data, "urltestdata.json");
    int passed = 0;
    int skipped = 0;
    for (const JsonValue& entry : data.as_array()) {
        if (!entry.is_object()) continue;  // comments
        const std::string input = string_member(entry, "input");
        if (kUrlSkips.contains(input)) {
            ++skipped;
            continue;
        }
        // A base that is absent or null leaves the optional empty. The parser is then given a null
        // pointer, and the input has to stand on its own.
        const JsonValue* base_value = entry.find("base");
        std::optional<Url> base;
        if (base_value && base_value->is_string()) {
            auto parsed_base = Url::parse(base_value->as_string());
            // This returns from the whole test, not just from the entry, because without its base
            // the input cannot be judged.
            ASSERT_TRUE(parsed_base) << "base " << base_value->as_string();
            base = std::move(*parsed_base);
        }
        const auto url = Url::parse(input, base ? &*base : nullptr);
        const JsonValue* failure = entry.find("failure");
        // The expectations below name at most a part, so the trace adds the input and base to each
        // failure reported in this round of the loop.
        SCOPED_TRACE("input <" + input + "> base <" + (base ? base->href() : std::string("null")) + ">");
        if (failure && failure->as_bool()) {
            // The message is evaluated only when the expectation fails, which is when url holds a
            // value to read.
            EXPECT_FALSE(url) << "parsed as " << url->href();
            if (!url) ++passed;
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "failed to parse";
            continue;
        }
        // This array and the next run in parallel: the name at an index is the member that holds
        // the expected text for the value at that index. A part added to one must go at the same
        // place in the other.
        const std::string actual[] = {url->href(),     url->protocol(), url->username(), url->password(), url->host(),
                                      url->hostname(), url->port(),     url->pathname(), url->search(),   url->hash()};
        const char* names[] = {"href",     "protocol", "username", "password", "host",
                               "hostname", "port",     "pathname", "search",   "hash"};
        bool ok = true;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            // A member that is absent reads as an empty string, so the part is then expected to be
            // empty.
            const std::string expected = string_member(entry, names[i]);
            EXPECT_EQ(actual[i], expected) << names[i];
            ok = ok && actual[i] == expected;
        }
        // Compared only where the entry gives an origin, since an absent one would read as empty
        // and be taken for the expected value.
        if (entry.find("origin")) {
            EXPECT_EQ(url->origin(), string_member(entry, "origin")) << "origin";
            ok = ok && url->origin() == string_member(entry, "origin");
        }
        if (ok) ++passed;
    }
    // The totals are only printed; the expectations above decide whether the test passes.
    std::cout << "urltestdata.json: " << passed << " passed, " << skipped << " skipped\n";
}

TEST(UrlConformance, ToAscii) {
    CVN_LOAD_CONFORMANCE(data, "toascii.json");
    int passed = 0;
    int skipped = 0;
    for (const JsonValue& entry : data.as_array()) {
        if (!entry.is_object()) continue;
        const std::string input = string_member(entry, "input");
        if (kToAsciiSkips.contains(input)) {
            ++skipped;
            continue;
        }
        const JsonValue* output = entry.find("output");
        SCOPED_TRACE("input <" + input + ">");
        // As the web platform tests do it: the input as the host of a URL, alone and with a path.
        bool ok = true;
        // Both forms must give the same outcome, and the entry counts as passed once, only if both
        // do.
        for (const std::string& text : {"https://" + input + "/x", "https://" + input}) {
            const auto url = Url::parse(text);
            // A null output means the host must be refused; otherwise it is the expected hostname.
            if (output->is_null()) {
                EXPECT_FALSE(url) << text << " parsed as " << url->href();
                ok = ok && !url;
            } else {
                EXPECT_TRUE(url) << text;
                // The expectation before this one does not stop the test, so a failed parse gets a
                // placeholder here instead of a read from an empty result.
                EXPECT_EQ(url ? url->hostname() : "(failure)", output->as_string());
                ok = ok && url && url->hostname() == output->as_string();
            }
        }
        if (ok) ++passed;
    }
    std::cout << "toascii.json: " << passed << " passed, " << skipped << " skipped\n";
}

}  // namespace
}  // namespace cvn::base
