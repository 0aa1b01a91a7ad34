// URL Pattern cases that matter to this program, above all the remote page pattern.

#include "base/url_pattern.h"

#include <gtest/gtest.h>

namespace cvn::base {
namespace {

// Scheme, host and port decide; path, query and hash are free. The match works on the parsed URL
// and not on its spelling: ":443" is the default port of https and vanishes, and the host is
// lowercased, so that row matches. In the row with '@' the service's name is just the username,
// and the host is evil.example.
TEST(RemoteContextPattern, AdmitsExactlyTheServiceOverHttps) {
    const auto pattern = remote_context_pattern("https://mail.corvinelle.example/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    const std::pair<const char*, bool> cases[] = {
        {"https://mail.corvinelle.example/", true},
        {"https://mail.corvinelle.example", true},
        {"https://mail.corvinelle.example/mail/inbox?page=2#m-42", true},
        {"https://mail.corvinelle.example/a/b/c?x=1&y=%20", true},
        {"https://mail.corvinelle.example/#only-a-hash", true},
        {"https://MAIL.corvinelle.example:443/x", true},  // canonical form of the same origin
        {"http://mail.corvinelle.example/", false},
        {"wss://mail.corvinelle.example/", false},
        {"https://other.example/", false},
        {"https://mail.corvinelle.example:8443/", false},
        {"https://evilmail.corvinelle.example/", false},
        {"https://mail.corvinelle.example.evil.example/", false},
        {"https://x.mail.corvinelle.example/", false},
        {"https://mail.corvinelle.example@evil.example/", false},
        {"cvn://localhost/index.html", false},
        {"not a url", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(pattern->test(url), expected) << url;
        // The overload for a parsed Url must agree with the one for text. Text that is no URL has
        // no parsed form, and for it the text overload must simply answer false.
        if (auto parsed = Url::parse(url)) {
            EXPECT_EQ(pattern->test(*parsed), expected) << url;
        }
    }
}

TEST(RemoteContextPattern, Adjustment) {
    // Without the adjustment "https://h/" would admit only the root page.
    const auto root = remote_context_pattern("https://h.example/");
    ASSERT_TRUE(root);
    // The path "/" of the input has become "*", and so have search and hash, which the input does
    // not give.
    EXPECT_EQ(root->pathname(), "*");
    EXPECT_EQ(root->search(), "*");
    EXPECT_EQ(root->hash(), "*");
    EXPECT_TRUE(root->test("https://h.example/deep/page?q#f"));
    // The same text through plain create keeps "/" as its path, which shows that the wider match
    // comes from the adjustment.
    const auto plain = UrlPattern::create("https://h.example/");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->test("https://h.example/deep/page"));
    // A pathname that is given stays as given.
    const auto mail_only = remote_context_pattern("https://h.example/mail/*");
    ASSERT_TRUE(mail_only);
    // Search and hash stay open even where the pathname is given, so "?x#y" does not prevent the
    // match.
    EXPECT_TRUE(mail_only->test("https://h.example/mail/inbox?x#y"));
    EXPECT_FALSE(mail_only->test("https://h.example/settings"));
    EXPECT_FALSE(remote_context_pattern("/relative/*"));
    EXPECT_FALSE(remote_context_pattern("https://h.example/(unclosed"));
}

TEST(UrlPattern, GroupsWildcardsAndModifiers) {
    struct Case {
        const char* pattern;
        const char* url;
        bool match;
        const char* group;  // "name=value" of the first pathname group, or empty
    };
    // The '/' before a group falls under the group's modifier: "/a/:rest*" matches "/a" with the
    // group left out, whereas '+' demands at least one segment and rejects it. Unnamed wildcards
    // are numbered from 0, hence "0=a/b".
    const Case cases[] = {
        {"https://h/users/:id", "https://h/users/42", true, "id=42"},
        {"https://h/users/:id", "https://h/users/42/x", false, ""},
        {"https://h/users/:id(\\d+)", "https://h/users/abc", false, ""},
        {"https://h/users/:id(\\d+)", "https://h/users/7", true, "id=7"},
        {"https://h/files/*", "https://h/files/a/b", true, "0=a/b"},
        {"https://h/a/:rest*", "https://h/a", true, "rest="},
        {"https://h/a/:rest+", "https://h/a", false, ""},
        {"https://h/a/:rest+", "https://h/a/b/c", true, "rest=b/c"},
        {"https://h/a/:opt?", "https://h/a", true, "opt="},
        {"https://h/{page}?", "https://h/", true, ""},
        {"https://*.example.com/", "https://sub.example.com/", true, ""},
        {"https://*.example.com/", "https://example.com/", false, ""},
    };
    for (const Case& c : cases) {
        const auto pattern = UrlPattern::create(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
        const auto result = pattern->exec(c.url);
        EXPECT_EQ(result.has_value(), c.match) << c.pattern << " vs " << c.url;
        // Rows with an empty group check only whether the URL matches. One of them has its
        // wildcard in the hostname, so its group would not be among the pathname groups.
        if (result && *c.group) {
            ASSERT_FALSE(result->pathname.groups.empty()) << c.pattern;
            const auto& [name, value] = result->pathname.groups.front();
            // A group that took no part has no value and is written as an empty string, so "/a"
            // against "/a/:rest*" gives "rest=".
            EXPECT_EQ(name + "=" + value.value_or(""), c.group) << c.pattern;
        }
    }
}

TEST(UrlPattern, InitBaseUrlAndIgnoreCase) {
    UrlPatternInit init;
    init.pathname = "/mail/*";
    init.base_url = "https://h.example";
    const auto pattern = UrlPattern::create(init);
    ASSERT_TRUE(pattern);
    // The dictionary sets only the pathname; protocol and hostname are filled in from its base
    // URL.
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "h.example");
    EXPECT_TRUE(pattern->test("https://h.example/mail/x"));
    EXPECT_FALSE(pattern->test("https://h.example/MAIL/x"));
    const auto caseless = UrlPattern::create(init, UrlPatternOptions{.ignore_case = true});
    EXPECT_TRUE(caseless->test("https://h.example/MAIL/x"));
    EXPECT_TRUE(pattern->test("mail/x", "https://h.example/"));
}

TEST(UrlPattern, ConstructionErrors) {
    const char* bad[] = {
        "/no/protocol",       // relative pattern without a base URL
        "https://h/:id/:id",  // duplicate group name
        "https://h/(a",       // unclosed regexp group
        "https://h/(?x)",     // group may not start with "?"
        "https://h/((?R))",   // Perl recursion is not ECMAScript
        "https://h/(a++)",    // possessive quantifier is not ECMAScript
        "https://h/{a",       // unclosed group
        "https://h/\\",       // trailing escape
        "https://bad host/",  // hostname canonicalisation fails
        "https://h:99999/",   // port canonicalisation fails
    };
    for (const char* input : bad) EXPECT_FALSE(UrlPattern::create(input)) << input;
    EXPECT_TRUE(UrlPattern::create("/relative/*", "https://h/"));
}

}  // namespace
}  // namespace cvn::base
