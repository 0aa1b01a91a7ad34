/*
 * Covers what happens after a page fails to load or its process crashes: how long to wait before
 * the next try, what the failure page says, and which URLs count as the service's own. The delays
 * come from two functions, one for failed loads and one for crashes, and an empty delay means no
 * automatic retry. That delay is then handed to load_failure_page, which writes it into the page
 * together with the reason.
 */
#include "webview/load_failure.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

using std::chrono::seconds;

TEST(LoadFailure, RetriesSoonThenLessOftenAndNeverAfterACertificateFailure) {
    // The wait doubles from 2 seconds and stops at 30: the fifth failure would give 32. No
    // failures count as one, and the huge last count shows that the doubling does not overflow or
    // wrap to a short wait.
    const std::pair<unsigned, seconds> table[] = {{0, seconds(2)},  {1, seconds(2)},  {2, seconds(4)},   {3, seconds(8)},
                                                  {4, seconds(16)}, {5, seconds(30)}, {6, seconds(30)},  {4000000000U, seconds(30)}};
    for (const auto& [failures, delay] : table) {
        EXPECT_EQ(retry_delay(LoadFailure::cannot_connect, failures), delay) << failures;
        EXPECT_EQ(retry_delay(LoadFailure::certificate, failures), std::nullopt) << failures;
    }
    // The kind of failure does not change the first wait, as long as a retry could help.
    for (auto failure : {LoadFailure::host_not_found, LoadFailure::timed_out, LoadFailure::other}) {
        EXPECT_EQ(retry_delay(failure, 1), seconds(2));
    }
}

TEST(LoadFailure, ACrashedPageIsReloadedThreeTimesAtMostThenStaysDown) {
    // The count includes the crash just seen: the first reloads at once, the second after 2
    // seconds, the third after 10, and from the fourth on there is no reload.
    const std::pair<unsigned, std::optional<seconds>> table[] = {
        {1, seconds(0)}, {2, seconds(2)}, {3, seconds(10)}, {4, std::nullopt}, {100, std::nullopt}};
    for (const auto& [crashes, delay] : table) EXPECT_EQ(crash_reload_delay(crashes), delay) << crashes;
    // Crashes have their own schedule, so the one for failed loads must not offer a second.
    EXPECT_EQ(retry_delay(LoadFailure::crashed, 1), std::nullopt);
    const std::string page = load_failure_page(LoadFailure::crashed, "h", "", std::nullopt);
    EXPECT_NE(page.find("stopped unexpectedly several times in a row"), std::string::npos);
    EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
}

TEST(LoadFailure, ThePageNamesTheHostAndTheReasonAndEscapesWhatItIsGiven) {
    // The detail is markup on purpose: it has to arrive as text, with angle brackets, ampersand
    // and quotes all escaped.
    const std::string page = load_failure_page(LoadFailure::other, "mail.example.org:8443",
                                               "<img src=x onerror=alert(1)> & \"more\"", seconds(4));
    EXPECT_NE(page.find("<h1>Cannot reach mail.example.org:8443</h1>"), std::string::npos);
    EXPECT_NE(page.find("could not be loaded: &lt;img src=x onerror=alert(1)&gt; &amp; &quot;more&quot;"),
              std::string::npos);
    // The template has no image of its own, so a raw tag could come only from the detail.
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("data-seconds=\"4\""), std::string::npos);
    EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
    EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos) << "every field is filled";

    // Without a delay the page carries 0 seconds and the text that says no retry will follow.
    const std::string certificate = load_failure_page(LoadFailure::certificate, "h", "", std::nullopt);
    EXPECT_NE(certificate.find("certificate is not trusted"), std::string::npos);
    EXPECT_NE(certificate.find(std::string(kNoRetryText)), std::string::npos);
    EXPECT_NE(certificate.find("data-seconds=\"0\""), std::string::npos);
}

TEST(LoadFailure, OnlyTheServicesOwnPagesAreAnswered) {
    // Scheme, host and port must all match. Host case is ignored and a missing port means 443 on
    // either side, so "mail.example.org" and "mail.example.org:443" are the same service. A host
    // that merely begins with the service's name does not match.
    const struct {
        std::string_view url, host;
        bool service;
    } cases[] = {
        {"https://localhost:8443/mail", "localhost:8443", true},
        {"https://LOCALHOST:8443/mail?x#y", "localhost:8443", true},
        {"https://mail.example.org/mail", "mail.example.org", true},
        {"https://mail.example.org:443/", "mail.example.org", true},
        {"https://mail.example.org/", "mail.example.org:443", true},
        {"https://localhost/mail", "localhost:8443", false},
        {"https://localhost:9443/mail", "localhost:8443", false},
        {"http://localhost:8443/mail", "localhost:8443", false},
        {"https://mail.example.org.evil.test/", "mail.example.org", false},
        {"cvn://localhost/", "localhost:8443", false},
        {"not a url", "localhost:8443", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_service_page(c.url, c.host), c.service) << c.url << " " << c.host;
}

// The engine's detail appears in the general reason alone: "Connection refused" and "x" are absent
// from the first two texts. With an empty detail the sentence ends in a full stop, not a colon.
TEST(LoadFailure, ReasonsInPlainWords) {
    EXPECT_EQ(load_failure_reason(LoadFailure::cannot_connect, "h:1", "Connection refused"),
              "The mail service at h:1 did not answer. It may be down for a moment, or this computer may be offline.");
    EXPECT_EQ(load_failure_reason(LoadFailure::host_not_found, "h", "x"),
              "The name h could not be found. This computer may be offline, or its network does not know the name.");
    EXPECT_EQ(load_failure_reason(LoadFailure::other, "h", ""), "The mail service at h could not be loaded.");
}

}  // namespace
}  // namespace cvn::webview
