// Which navigations of the top document go ahead: the top document's own, a person's, the
// window's history; never a frame of another origin on its own.

#include "webview/top_navigation.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

constexpr const char* kService = "https://mail.example";
// A target outside the service's origin, used in all cases but two, so that a verdict of allowed
// comes from who asks and not from where the navigation leads.
constexpr const char* kElsewhere = "https://x.example/sign-in";

TEST(TopNavigationRule, RefusesAFrameOfAnotherOriginThatNoPersonActedFor) {
    const TopNavigationRule rule(kService);
    using enum TopNavigationVerdict;
    // The initializers fill TopNavigation by position: whether the program itself loads, the kind,
    // whether a person acted, the initiator's origin if known, the top document's origin, and the
    // target URL. The two flags share a type, so swapping them would still compile.
    struct Case {
        const char* what;
        TopNavigation navigation;
        TopNavigationVerdict verdict;
    };
    // Neighbouring cases differ in few inputs. The ads.example link click is allowed with the
    // person flag and refused without it. An unknown initiator passes when the program's local
    // page is on top, when that page is the target, or when moving through history, but not from
    // the service page to a foreign address.
    const Case cases[] = {
        {"the program's start load", {true, NavigationKind::other, false, std::nullopt, "", kElsewhere}, allowed},
        {"the program's load over a foreign page",
         {true, NavigationKind::other, false, std::nullopt, "https://x.example", kElsewhere},
         allowed},
        {"the service page's script, anywhere",
         {false, NavigationKind::other, false, kService, kService, kElsewhere},
         allowed},
        {"the service's frame of its own origin",
         {false, NavigationKind::other, false, kService, kService, kElsewhere},
         allowed},
        {"a foreign top page's own script",
         {false, NavigationKind::other, false, "https://x.example", "https://x.example", kElsewhere},
         allowed},
        {"a service link from a foreign page",
         {false, NavigationKind::link, false, kService, "https://x.example", kElsewhere},
         allowed},
        {"a person's click in a foreign frame",
         {false, NavigationKind::link, true, "https://ads.example", kService, kElsewhere},
         allowed},
        {"the program's local page sending the view to the service",
         {false, NavigationKind::other, false, std::nullopt, "cvn://localhost", "https://mail.example/mail"},
         allowed},
        {"to the program's local page",
         {false, NavigationKind::other, false, std::nullopt, kService, "cvn://localhost/x"},
         allowed},
        {"back", {false, NavigationKind::back_forward, false, std::nullopt, kService, kElsewhere}, allowed},
        {"reload",
         {false, NavigationKind::reload, false, "https://ads.example", "https://x.example", kElsewhere},
         allowed},
        {"a foreign frame's timer",
         {false, NavigationKind::other, false, "https://ads.example", kService, kElsewhere},
         refused},
        {"a foreign frame's scripted link click",
         {false, NavigationKind::link, false, "https://ads.example", kService, kElsewhere},
         refused},
        {"a foreign frame's form",
         {false, NavigationKind::form, false, "https://ads.example", kService, kElsewhere},
         refused},
        {"a data: frame, or any document that sends no Referer",
         {false, NavigationKind::other, false, std::nullopt, kService, kElsewhere},
         refused},
        // The service's origin differs in its port: another origin.
        {"another port of the service host",
         {false, NavigationKind::other, false, "https://mail.example:8443", kService, kElsewhere},
         refused},
        {"no document shown yet, not the program",
         {false, NavigationKind::other, false, std::nullopt, "", kElsewhere},
         refused},
        {"an empty top origin is no match", {false, NavigationKind::other, false, "", "", kElsewhere}, refused},
    };
    // An expectation that does not stop the loop, so one run reports each wrong verdict, named by
    // its label.
    for (const Case& c : cases) EXPECT_EQ(rule.decide(c.navigation), c.verdict) << c.what;
}

// A Referer that is empty, unreadable or opaque has to give std::nullopt, which the rule treats as
// an unknown initiator.
TEST(TopNavigationRule, ReadsTheOriginOfTheReferer) {
    // The scheme's default port is dropped, so https with :443 equals the plain origin, while 9001
    // on http stays.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://mail.example/mail/inbox?x#y", "https://mail.example"},
        {"https://mail.example:443/", "https://mail.example"},
        {"http://localhost:9001/", "http://localhost:9001"},
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"data:text/html,x", std::nullopt},  // an opaque origin names nobody
    };
    for (const auto& [referer, origin] : cases) EXPECT_EQ(referrer_origin(referer), origin) << referer;
}

// Unlike referrer_origin, this one answers an empty string where there is no origin, as for
// about:blank. The last case of the first test shows why that matters: two empty origins must not
// count as the same document.
TEST(TopNavigationRule, ComparesTheTopDocumentByItsOrigin) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://mail.example/mail", "https://mail.example"},
        {"https://mail.example:8443/x", "https://mail.example:8443"},
        {"cvn://localhost/index.html", "cvn://localhost"},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(top_document_origin(url), origin) << url;
}

}  // namespace
}  // namespace cvn::webview
