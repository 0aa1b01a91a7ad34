/*
 * Checks the rule that decides whether a server certificate is accepted for the mail service. A
 * rule is built from a host, with or without a port, and whether an authority is embedded; it is
 * then asked about a site and the faults found in its chain. The answer is a verdict naming the
 * first reason for refusal, so the tables also fix the order of the checks. A shared helper runs
 * the tables and holds decide and covers to each other.
 */
#include "webview/service_certificate.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "config/config.h"

namespace cvn::webview {
namespace {

using V = CertificateVerdict;

// One row: the site asked about, the faults of its chain, where empty braces mean none, and the
// verdict expected. The first field appears in failure messages.
struct Case {
    const char* what;
    CertificateSite site;
    CertificateFaults faults;
    V expected;
};

// Runs each row through decide, then asks covers about the same site. The rule's name goes into
// the message, because several rules use rows with the same description.
void expect_cases(const ServiceCertificateRule& rule, std::string_view rule_name, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const std::string where = std::string(rule_name) + ": " + c.what;
        // Verdicts are compared by name so that a failure prints words. This relies on names being
        // distinct, which the last test checks.
        EXPECT_EQ(verdict_name(rule.decide(c.site, c.faults)), verdict_name(c.expected)) << where;
        // What is not covered is refused before any chain is looked at; what is covered depends on
        // the chain alone.
        EXPECT_EQ(rule.covers(c.site), rule.decide(c.site, {}) == V::allowed) << where;
    }
}

TEST(ServiceCertificateRule, AllowsOnlyAVerifiedChainOfTheServiceHostAndPort) {
    // Hosts are compared whole, so neither a subdomain nor a longer name with the same ending
    // passes. The port's range is checked before it is compared with the service's, so 0 and 73979
    // are reported as out of range, not as another host. Among faults, an unknown authority wins
    // over an expired date, and a wrong host wins over both.
    expect_cases(
        ServiceCertificateRule("localhost:8443", true), "localhost:8443",
        {
            {"the service host and port", {"https", "localhost", 8443}, {}, V::allowed},
            {"another host", {"https", "other.example", 8443}, {}, V::not_service_host},
            {"a host ending in the service host", {"https", "otherlocalhost", 8443}, {}, V::not_service_host},
            {"a subdomain of the service host", {"https", "a.localhost", 8443}, {}, V::not_service_host},
            {"another port", {"https", "localhost", 8444}, {}, V::not_service_host},
            {"the default port", {"https", "localhost", 443}, {}, V::not_service_host},
            {"port 0", {"https", "localhost", 0}, {}, V::port_out_of_range},
            {"a negative port", {"https", "localhost", -1}, {}, V::port_out_of_range},
            {"a port past 65535", {"https", "localhost", 65536}, {}, V::port_out_of_range},
            // 73979 is 8443 once cut to 16 bits.
            {"a port that wraps to the service port", {"https", "localhost", 73979}, {}, V::port_out_of_range},
            {"plain http", {"http", "localhost", 8443}, {}, V::not_https},
            {"a websocket", {"wss", "localhost", 8443}, {}, V::not_https},
            {"no scheme", {"", "localhost", 8443}, {}, V::not_https},

            {"another authority", {"https", "localhost", 8443}, {.unknown_authority = true}, V::unknown_authority},
            {"another host's certificate", {"https", "localhost", 8443}, {.bad_identity = true}, V::bad_identity},
            {"expired", {"https", "localhost", 8443}, {.expired = true}, V::expired},
            {"not valid yet", {"https", "localhost", 8443}, {.not_yet_valid = true}, V::not_yet_valid},
            {"revoked", {"https", "localhost", 8443}, {.revoked = true}, V::revoked},
            {"an insecure algorithm", {"https", "localhost", 8443}, {.insecure = true}, V::insecure},
            {"another failure", {"https", "localhost", 8443}, {.other = true}, V::unverified},
            {"the authority before the dates",
             {"https", "localhost", 8443},
             {.unknown_authority = true, .expired = true, .other = true},
             V::unknown_authority},
            {"the host before the chain", {"https", "other.example", 8443}, {.expired = true}, V::not_service_host},
        });
}

TEST(ServiceCertificateRule, AHostWithoutAPortIsOn443) {
    // Both spellings must give the same rule: a missing port is read as 443, not as any port.
    for (const char* service_host : {"mail.example", "mail.example:443"}) {
        expect_cases(ServiceCertificateRule(service_host, true), service_host,
                     {
                         {"port 443", {"https", "mail.example", 443}, {}, V::allowed},
                         {"another port", {"https", "mail.example", 8443}, {}, V::not_service_host},
                         {"another host", {"https", "other.example", 443}, {}, V::not_service_host},
                     });
    }
    // 65535 is the largest valid port, and the row above it in the first table, 65536, is already
    // refused.
    expect_cases(ServiceCertificateRule("localhost:65535", true), "localhost:65535",
                 {{"the highest port", {"https", "localhost", 65535}, {}, V::allowed}});
}

TEST(ServiceCertificateRule, RefusesEverythingWithoutAnEmbeddedAuthority) {
    // The missing authority is checked before anything else: the second row is also wrong in
    // scheme, host, port and date, and still gets no_authority.
    expect_cases(ServiceCertificateRule("localhost:8443", false), "no authority",
                 {
                     {"the service host and port", {"https", "localhost", 8443}, {}, V::no_authority},
                     {"elsewhere", {"http", "other.example", 0}, {.expired = true}, V::no_authority},
                 });
}

TEST(ServiceCertificateRule, TakesTheHostAndAuthorityFromTheConfiguration) {
    config::Config config;
    config.service_host = "localhost:8443";
    // With no certificate in the configuration, even the right host and port are refused.
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 8443}, {}), V::no_authority);
    // Just the opening line of a certificate is enough here, so the rule looks at whether one is
    // present and does not parse it.
    config.service_ca_pem = "-----BEGIN CERTIFICATE-----";
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 8443}, {}), V::allowed);
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 443}, {}), V::not_service_host);
}

TEST(ServiceCertificateRule, EveryVerdictHasItsOwnName) {
    std::set<std::string_view> names;
    // Walks the enumerators by value, so it needs them to run from 0 without gaps and unverified
    // to stay last; a verdict added after it would not be visited.
    for (int v = 0; v <= static_cast<int>(V::unverified); ++v) {
        const std::string_view name = verdict_name(static_cast<V>(v));
        EXPECT_FALSE(name.empty()) << v;
        // insert reports false for a name already in the set, which catches two verdicts sharing
        // one.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

}  // namespace
}  // namespace cvn::webview
