#include "webview/load_failure.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

using std::chrono::seconds;

TEST(LoadFailure, RetriesSoonThenLessOftenAndNeverAfterACertificateFailure) {
    const std::pair<unsigned, seconds> table[] = {{0, seconds(2)},  {1, seconds(2)},           {2, seconds(4)},
                                                  {3, seconds(8)},  {4, seconds(16)},          {5, seconds(30)},
                                                  {6, seconds(30)}, {4000000000U, seconds(30)}};
    for (const auto& [failures, delay] : table) {
        EXPECT_EQ(retry_delay(LoadFailure::cannot_connect, failures), delay) << failures;
        EXPECT_EQ(retry_delay(LoadFailure::certificate, failures), std::nullopt) << failures;
    }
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

TEST(LoadFailure, ReasonsInPlainWords) {
    const std::string kept_safe = " The connection was stopped to keep your mail safe.";
    const struct {
        LoadFailure failure;
        CertificateProblem problem;
        std::string_view detail;
        std::string reason;
    } cases[] = {
        {LoadFailure::cannot_connect, CertificateProblem::not_trusted, "Connection refused",
         "The mail service at h:1 did not answer. It may be down for a moment, or this computer may be offline."},
        {LoadFailure::host_not_found, CertificateProblem::not_trusted, "x",
         "The name h:1 could not be found. This computer may be offline, or its network does not know the name."},
        {LoadFailure::timed_out, CertificateProblem::not_trusted, "x",
         "The mail service at h:1 took too long to answer."},
        {LoadFailure::crashed, CertificateProblem::not_trusted, "",
         "The mail page of h:1 stopped unexpectedly several times in a row, so it is not reloaded by itself any more."},
        {LoadFailure::other, CertificateProblem::not_trusted, "", "The mail service at h:1 could not be loaded."},
        {LoadFailure::other, CertificateProblem::not_trusted, "Bad thing",
         "The mail service at h:1 could not be loaded: Bad thing"},
        {LoadFailure::certificate, CertificateProblem::not_trusted, "x",
         "The mail service at h:1 could not prove who it is: its certificate is not trusted." + kept_safe},
        {LoadFailure::certificate, CertificateProblem::unknown_authority, "x",
         "The mail service at h:1 could not prove who it is: its certificate is vouched for by no authority this "
         "program trusts." +
             kept_safe},
        {LoadFailure::certificate, CertificateProblem::other_host, "x",
         "The mail service at h:1 could not prove who it is: its certificate was issued for another host." + kept_safe},
        {LoadFailure::certificate, CertificateProblem::expired, "x",
         "The mail service at h:1 could not prove who it is: its certificate has expired, or this computer's clock "
         "is wrong." +
             kept_safe},
        {LoadFailure::certificate, CertificateProblem::not_yet_valid, "x",
         "The mail service at h:1 could not prove who it is: its certificate is not valid yet, or this computer's "
         "clock is wrong." +
             kept_safe},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_failure_reason(c.failure, "h:1", c.detail, c.problem), c.reason);
    }
    EXPECT_EQ(load_failure_heading("h:1"), "Cannot reach h:1");
    EXPECT_EQ(retry_text(seconds(16)), "Trying again in 16 s, and whenever the network changes.");
    EXPECT_EQ(kNoRetryText, "It is not tried again by itself.");
}

TEST(LoadFailure, ACertificateThatNoTrustedAuthorityVouchesForIsNamedSoWhateverElseItClaims) {
    const std::pair<CertificateFaults, CertificateProblem> table[] = {
        {{}, CertificateProblem::not_trusted},
        {{.unknown_authority = true}, CertificateProblem::unknown_authority},
        {{.unknown_authority = true, .bad_identity = true, .expired = true}, CertificateProblem::unknown_authority},
        {{.bad_identity = true}, CertificateProblem::other_host},
        {{.bad_identity = true, .not_yet_valid = true, .expired = true}, CertificateProblem::other_host},
        {{.expired = true}, CertificateProblem::expired},
        {{.not_yet_valid = true, .expired = true}, CertificateProblem::expired},
        {{.not_yet_valid = true}, CertificateProblem::not_yet_valid},
        {{.revoked = true}, CertificateProblem::not_trusted},
        {{.insecure = true}, CertificateProblem::not_trusted},
        {{.other = true}, CertificateProblem::not_trusted},
    };
    for (const auto& [faults, problem] : table) EXPECT_EQ(certificate_problem(faults), problem);
}

TEST(LoadFailure, TheEnginesMessageIsPutInOnceAndNeverReadForTokens) {
    // A message that holds the page's own tokens stays as it is, and the tokens after it are filled.
    const std::string page =
        load_failure_page(LoadFailure::other, "h", "{{RETRY}} {{SECONDS}} {{HEADING}}", seconds(2));
    EXPECT_NE(page.find("<p id=\"reason\">The mail service at h could not be loaded: {{RETRY}} {{SECONDS}} "
                        "{{HEADING}}</p>"),
              std::string::npos);
    EXPECT_NE(
        page.find("<p id=\"retry\" data-seconds=\"2\">Trying again in 2 s, and whenever the network changes.</p>"),
        std::string::npos);
    EXPECT_NE(page.find("<h1>Cannot reach h</h1>"), std::string::npos);

    const std::string certificate =
        load_failure_page(LoadFailure::certificate, "h", "", std::nullopt, CertificateProblem::other_host);
    EXPECT_NE(certificate.find("its certificate was issued for another host."), std::string::npos);
    EXPECT_NE(certificate.find("<p id=\"retry\" data-seconds=\"0\">It is not tried again by itself.</p>"),
              std::string::npos);
}

}  // namespace
}  // namespace cvn::webview
