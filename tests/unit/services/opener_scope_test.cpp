// The opener's scope: entries read from the capability, deny before allow, the program to open
// with, and the exact refusal texts.

#include "services/opener/opener_scope.h"

#include <gtest/gtest.h>

#include "config/capability.h"

namespace cvn::services {
namespace {

TEST(OpenerScope, ShippedScopeAdmitsExactlyTheFourPrefixesWithoutAProgram) {
    const OpenerScope scope = opener_scope(config::shipped_capability("mail.corvinelle.example"), "open_url");
    struct Case {
        std::string url;
        std::optional<std::string> with;
        std::optional<std::string> refusal;  // none: allowed
    };
    const std::vector<Case> cases = {
        {"https://", std::nullopt, std::nullopt},
        {"https://x/y?z#w", std::nullopt, std::nullopt},
        {"http://x", std::nullopt, std::nullopt},
        {"mailto:a@b", std::nullopt, std::nullopt},
        {"tel:1", std::nullopt, std::nullopt},
        {"HTTPS://x", std::nullopt, "Not allowed to open url HTTPS://x"},
        {" https://x", std::nullopt, "Not allowed to open url  https://x"},
        {"https:/x", std::nullopt, "Not allowed to open url https:/x"},
        {"ftp://x", std::nullopt, "Not allowed to open url ftp://x"},
        {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
        {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
        {"", std::nullopt, "Not allowed to open url "},
        {"https://x", "firefox", "Not allowed to open url https://x with firefox"},
        {"https://x", "", "Not allowed to open url https://x with "},
        {"mailto:a@b", "true", "Not allowed to open url mailto:a@b with true"},
    };
    for (const auto& c : cases) {
        auto decided = check_url(scope, c.url, c.with);
        if (!c.refusal) {
            EXPECT_TRUE(decided) << c.url;
        } else {
            // Stops the test here on a wrong admission, since error() may only be read from a
            // result that failed.
            ASSERT_FALSE(decided) << c.url;
            EXPECT_EQ(decided.error().message, *c.refusal);
        }
    }
    // The shipped scope names no paths at all.
    auto path = check_path(opener_scope(config::shipped_capability("h"), "open_path"), "/tmp/x", "gedit");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "Not allowed to open path /tmp/x with gedit");
}

TEST(OpenerScope, CommandEntriesComeFirstDenyWinsAndAppDecidesThePrograms) {
    config::CapabilityTables tables;
    // Each app value is one case: a string admits that program only, true admits any program, and
    // false and null admit none. The path entry checks that open_url passes over entries of the
    // other shape.
    tables.command_scopes["plugin:opener|open_url"] = {
        .allow = {R"({"url":"https://named/*","app":"viewer"})", R"({"url":"https://any/*","app":true})",
                  R"({"url":"https://never/*","app":false})", R"({"url":"https://*","app":null})",
                  R"({"path":"https://paths-are-skipped/*"})"},
        .deny = {R"({"url":"https://any/secret*","app":true})"},
    };
    tables.service_scopes["opener"] = {.allow = {R"({"url":"mailto:*"})"},
                                       .deny = {R"({"url":"https://x.invalid/*"})"}};
    tables.command_scopes["plugin:opener|open_path"] = {.allow = {R"({"path":"/srv/**"})"}, .deny = {}};
    const OpenerScope scope = opener_scope(tables, "open_url");
    // Four url entries and one path entry from the command, plus the service's mailto entry, make
    // six. The path entry is thus kept in the list and only passed over when a URL is checked.
    ASSERT_EQ(scope.allow.size(), 6U);
    EXPECT_EQ(scope.allow.front().pattern, "https://named/*");
    EXPECT_EQ(scope.allow.back().pattern, "mailto:*");
    struct Case {
        std::string url;
        std::optional<std::string> with;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://named/a", "viewer", true},
        {"https://named/a", "Viewer", false},
        {"https://any/a", "anything", true},
        {"https://any/a", std::nullopt, true},
        {"https://never/a", "x", false},
        {"https://never/a", std::nullopt, true},  // the bare https entry
        {"https://any/secret", "x", false},
        {"https://any/secret", std::nullopt, false},
        {"https://x.invalid/a", std::nullopt, false},
        {"https://paths-are-skipped/a", "x", false},
        {"mailto:a", std::nullopt, true},
    };
    for (const auto& c : cases) EXPECT_EQ(check_url(scope, c.url, c.with).has_value(), c.allowed) << c.url;
    EXPECT_TRUE(check_path(opener_scope(tables, "open_path"), "/srv/a/b", std::nullopt));
    EXPECT_FALSE(check_path(opener_scope(tables, "open_path"), "/srv/a/b", "x"));
}

// What is checked and launched is the parsed URL: text a handler might read apart from what the
// scope saw never gets through.
TEST(OpenerScope, WhatOpensIsTheParsedUrlAndTextTheParserWouldDropIsRefused) {
    // url_to_open returns the URL as the parser writes it, not the text it was given, so the
    // expected values show the added slash, the lower-case host and the percent-encoded spaces.
    const OpenerScope scope = opener_scope(config::shipped_capability("mail.corvinelle.example"), "open_url");
    struct Case {
        std::string url;
        std::optional<std::string> opened;  // none: refused with the refusal text of `url`
    };
    // The attach parameter is dropped even when its name is percent-encoded: "%61" is "a", so
    // "%61ttach" counts as attach and only the subject remains. The NUL case passes its length,
    // 22, explicitly: 20 characters up to the slash, the NUL and the "x". Without it the string
    // would end at the slash and become an acceptable URL.
    const std::vector<Case> cases = {
        {"https://example.com", "https://example.com/"},
        {"https://EXAMPLE.com/a b?c d#e f", "https://example.com/a%20b?c%20d#e%20f"},
        {"mailto:a@b?%61ttach=/etc/passwd&subject=x", "mailto:a@b?subject=x"},
        {"tel:+1 555", "tel:+1 555"},
        {"mailto:a@b?attach\n=/etc/passwd", std::nullopt},
        {"https://example.com/\n--new-window", std::nullopt},
        {"https://example.com/\t", std::nullopt},
        {"https://example.com/\r", std::nullopt},
        {std::string("https://example.com/\0x", 22), std::nullopt},
        {"https://example.com/\x1f", std::nullopt},
        {"https://example.com/\x7f", std::nullopt},
        {" https://example.com/", std::nullopt},
        {"https://example.com/ ", std::nullopt},
        {"https://", std::nullopt},              // no host: nothing to open
        {"HTTPS://example.com/", std::nullopt},  // the text as given must pass the scope too
        {"https:example.com", std::nullopt},     // parses as https://example.com/, but the text is outside
        {"ftp://example.com/", std::nullopt},
    };
    for (const Case& c : cases) {
        auto admitted = url_to_open(scope, c.url, std::nullopt);
        if (c.opened) {
            ASSERT_TRUE(admitted) << c.url << ": " << admitted.error().message;
            EXPECT_EQ(*admitted, *c.opened);
        } else {
            ASSERT_FALSE(admitted) << c.url << " opened as " << *admitted;
            // The refusal quotes the text as given, control characters included, and not its
            // parsed form.
            EXPECT_EQ(admitted.error().message, "Not allowed to open url " + c.url);
        }
    }
    auto with = url_to_open(scope, "https://x/\n", "firefox");
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error().message, "Not allowed to open url https://x/\n with firefox");
}

TEST(OpenerScope, EntriesOfAnotherShapeAreRefused) {
    // An entry needs exactly one of url and path, as a string. app may be left out, but a number
    // is no valid value for it, and an unknown key refuses the whole entry instead of being
    // ignored.
    for (const char* text : {R"([])", R"({})", R"({"url":"a","path":"b"})", R"({"url":1})", R"({"url":"a","app":1})",
                             R"({"url":"a","extra":1})", "not json"}) {
        EXPECT_FALSE(parse_scope_entry(text)) << text;
    }
    EXPECT_EQ(*parse_scope_entry(R"({"path":"/a","app":"b"})"),
              (ScopeEntry{ScopeEntry::Shape::path, "/a", {ScopeApplication::Kind::named, "b"}}));
}

}  // namespace
}  // namespace cvn::services
