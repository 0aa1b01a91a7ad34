#include "webview/service_certificate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/config.h"

namespace cvn::webview {
namespace {

using V = CertificateVerdict;

struct Case {
    const char* what;
    std::string service_host;
    bool has_authority;
    CertificateSite site;
    CertificateFaults faults;
    V expected;
};

const Case kCases[] = {
    {"the service host and port", "localhost:8443", true, {"https", "localhost", 8443}, {}, V::allowed},
    {"a host without a port is on 443", "mail.example", true, {"https", "mail.example", 443}, {}, V::allowed},
    {"443 named in the configuration", "mail.example:443", true, {"https", "mail.example", 443}, {}, V::allowed},

    {"another host", "localhost:8443", true, {"https", "other.example", 8443}, {}, V::not_service_host},
    {"a host ending in the service host", "mail.example", true, {"https", "evilmail.example", 443}, {},
     V::not_service_host},
    {"a subdomain of the service host", "mail.example", true, {"https", "a.mail.example", 443}, {}, V::not_service_host},
    {"another port", "localhost:8443", true, {"https", "localhost", 8444}, {}, V::not_service_host},
    {"the default port when one is configured", "localhost:8443", true, {"https", "localhost", 443}, {},
     V::not_service_host},
    {"a port when none is configured", "mail.example", true, {"https", "mail.example", 8443}, {}, V::not_service_host},
    {"a port other than the configured 443", "mail.example:443", true, {"https", "mail.example", 8443}, {},
     V::not_service_host},
    {"port 0", "localhost:8443", true, {"https", "localhost", 0}, {}, V::port_out_of_range},
    {"a negative port", "localhost:8443", true, {"https", "localhost", -1}, {}, V::port_out_of_range},
    {"a port past 65535", "localhost:8443", true, {"https", "localhost", 65536}, {}, V::port_out_of_range},
    // 73979 is 8443 once cut to 16 bits.
    {"a port that wraps to the service port", "localhost:8443", true, {"https", "localhost", 73979}, {},
     V::port_out_of_range},
    {"the highest port", "localhost:65535", true, {"https", "localhost", 65535}, {}, V::allowed},

    {"a chain from another authority", "localhost:8443", true, {"https", "localhost", 8443},
     {.unknown_authority = true}, V::unknown_authority},
    {"a certificate for another host", "localhost:8443", true, {"https", "localhost", 8443}, {.bad_identity = true},
     V::bad_identity},
    {"an expired certificate", "localhost:8443", true, {"https", "localhost", 8443}, {.expired = true}, V::expired},
    {"a certificate not valid yet", "localhost:8443", true, {"https", "localhost", 8443}, {.not_yet_valid = true},
     V::not_yet_valid},
    {"a revoked certificate", "localhost:8443", true, {"https", "localhost", 8443}, {.revoked = true}, V::revoked},
    {"an insecure algorithm", "localhost:8443", true, {"https", "localhost", 8443}, {.insecure = true}, V::insecure},
    {"another verification failure", "localhost:8443", true, {"https", "localhost", 8443}, {.other = true},
     V::unverified},
    {"the authority before the dates", "localhost:8443", true, {"https", "localhost", 8443},
     {.unknown_authority = true, .expired = true, .other = true}, V::unknown_authority},

    {"no embedded authority", "localhost:8443", false, {"https", "localhost", 8443}, {}, V::no_authority},
    {"no embedded authority, elsewhere", "localhost:8443", false, {"http", "other.example", 0}, {}, V::no_authority},
    {"plain http", "localhost:8443", true, {"http", "localhost", 8443}, {}, V::not_https},
    {"a websocket", "localhost:8443", true, {"wss", "localhost", 8443}, {}, V::not_https},
    {"no scheme", "localhost:8443", true, {"", "localhost", 8443}, {}, V::not_https},
    {"a wrong host before its faults", "localhost:8443", true, {"https", "other.example", 8443}, {.expired = true},
     V::not_service_host},
};

TEST(ServiceCertificateRule, DecidesEachSiteAndChain) {
    for (const Case& c : kCases) {
        const ServiceCertificateRule rule(c.service_host, c.has_authority);
        const V verdict = rule.decide(c.site, c.faults);
        EXPECT_EQ(verdict_name(verdict), verdict_name(c.expected)) << c.what;
        // What is not covered is refused before any chain is looked at; what is covered depends on
        // the chain alone.
        EXPECT_EQ(rule.covers(c.site), rule.decide(c.site, {}) == V::allowed) << c.what;
    }
}

TEST(ServiceCertificateRule, TakesTheHostAndAuthorityFromTheConfiguration) {
    config::Config config;
    config.service_host = "localhost:8443";
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 8443}, {}), V::no_authority);
    config.service_ca_pem = "-----BEGIN CERTIFICATE-----";
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 8443}, {}), V::allowed);
    EXPECT_EQ(ServiceCertificateRule(config).decide({"https", "localhost", 443}, {}), V::not_service_host);
}

TEST(ServiceCertificateRule, EveryVerdictHasItsOwnName) {
    std::set<std::string_view> names;
    for (int v = 0; v <= static_cast<int>(V::unverified); ++v) {
        const std::string_view name = verdict_name(static_cast<V>(v));
        EXPECT_FALSE(name.empty()) << v;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

}  // namespace
}  // namespace cvn::webview
