// URL parser cases that matter to this program; the conformance data covers the rest.

#include "base/url.h"

#include <gtest/gtest.h>

namespace cvn::base {
namespace {

TEST(Url, ComponentsAndOrigin) {
    struct Case {
        const char* input;
        const char* href;
        const char* host;
        const char* pathname;
        const char* origin;
    };
    const Case cases[] = {
        {"https://mail.corvinelle.example/mail/inbox?page=2#m-42",
         "https://mail.corvinelle.example/mail/inbox?page=2#m-42", "mail.corvinelle.example", "/mail/inbox",
         "https://mail.corvinelle.example"},
        {"HTTPS://Mail.Corvinelle.EXAMPLE:443/a/./b/../c", "https://mail.corvinelle.example/a/c",
         "mail.corvinelle.example", "/a/c", "https://mail.corvinelle.example"},
        {"http://localhost:8443/", "http://localhost:8443/", "localhost:8443", "/", "http://localhost:8443"},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", "/", "http://127.0.0.1"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1", "/", "http://127.0.0.1"},
        {"http://0177.0.0.1/", "http://127.0.0.1/", "127.0.0.1", "/", "http://127.0.0.1"},
        {"http://[0:0::1]/", "http://[::1]/", "[::1]", "/", "http://[::1]"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", "/", "http://[::ffff:c0a8:1]"},
        {"https://b\xC3\xBC"
         "cher.example/",
         "https://xn--bcher-kva.example/", "xn--bcher-kva.example", "/", "https://xn--bcher-kva.example"},
        {"mailto:someone@example.com", "mailto:someone@example.com", "", "someone@example.com", "null"},
        {"tel:+1-555-0100", "tel:+1-555-0100", "", "+1-555-0100", "null"},
        {"ipc://localhost/plugin%3Anotification", "ipc://localhost/plugin%3Anotification", "localhost",
         "/plugin%3Anotification", "null"},
        {"cvn://localhost/index.html", "cvn://localhost/index.html", "localhost", "/index.html", "null"},
        {"file:///C:/x/../y", "file:///C:/y", "", "/C:/y", "null"},
        {"http://a/\xE2\x82\xAC?\xE2\x82\xAC#\xE2\x82\xAC", "http://a/%E2%82%AC?%E2%82%AC#%E2%82%AC", "a", "/%E2%82%AC",
         "http://a"},
    };
    for (const Case& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->host(), c.host) << c.input;
        EXPECT_EQ(url->pathname(), c.pathname) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
    }
}

TEST(Url, AccessorsMirrorTheWebApi) {
    const auto url = Url::parse("https://user:pa%20ss@mail.corvinelle.example:8443/a?q=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pa%20ss");
    EXPECT_EQ(url->hostname(), "mail.corvinelle.example");
    EXPECT_EQ(url->port(), "8443");
    EXPECT_EQ(url->search(), "?q=1");
    EXPECT_EQ(url->hash(), "#f");
    const auto empty_parts = Url::parse("https://h/?#");
    EXPECT_EQ(empty_parts->search(), "");
    EXPECT_EQ(empty_parts->hash(), "");
    EXPECT_EQ(empty_parts->href(), "https://h/?#");
}

TEST(Url, RelativeResolution) {
    const auto base = Url::parse("https://mail.corvinelle.example/mail/inbox?page=2");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"compose", "https://mail.corvinelle.example/mail/compose"},
        {"../settings", "https://mail.corvinelle.example/settings"},
        {"?page=3", "https://mail.corvinelle.example/mail/inbox?page=3"},
        {"#m-1", "https://mail.corvinelle.example/mail/inbox?page=2#m-1"},
        {"//other.example/x", "https://other.example/x"},
        {"\\\\other.example\\x", "https://other.example/x"},
        {"", "https://mail.corvinelle.example/mail/inbox?page=2"},
    };
    for (const auto& [input, href] : cases) {
        const auto url = Url::parse(input, &*base);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), href) << input;
    }
}

TEST(Url, Failures) {
    const char* bad[] = {
        "",                       // relative without a base
        "mail/inbox",             // relative without a base
        "https://",               // no host
        "https://exa mple.com/",  // forbidden code point
        "https://ex%41mple%.com/",
        "http://a:65536/",  // port out of range
        "http://a:8a/",
        "http://1.2.3.256/",  // IPv4 part out of range
        "http://1.2.3.4.5/",
        "http://0x100000000/",
        "http://[::1/",  // unclosed IPv6
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[::1::]/",
        "http://user@/",
        "https://\xE2\x80\x8D.example/",  // joiner outside its context
    };
    for (const char* input : bad) {
        const auto url = Url::parse(input);
        EXPECT_FALSE(url) << input << " parsed as " << url->href();
    }
    const auto base = Url::parse("mailto:x");
    EXPECT_FALSE(Url::parse("y", &*base));  // an opaque path cannot be a base
}

TEST(Url, IllFormedUtf8IsRepairedNotRejected) {
    const auto url = Url::parse(
        "https://h/a\xFF"
        "b");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "/a%EF%BF%BDb");
}

}  // namespace
}  // namespace cvn::base
