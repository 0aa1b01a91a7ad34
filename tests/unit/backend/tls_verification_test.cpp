/*
 * Covers the way from a certificate to a verdict. certificate_faults turns GIO's flag bits into
 * named faults; verify_with_authority checks a certificate against an authority's PEM text, a host
 * and a port and reports the same kind of faults; ServiceCertificateRule then decides on them. The
 * second half works on certificate files and is compiled only when CVN_DEV_CERT_DIR names their
 * folder.
 */
#include "backend/linux/tls_verification.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

using webview::CertificateFaults;
using webview::CertificateVerdict;
using webview::ServiceCertificateRule;

TEST(TlsVerification, EachToolkitFlagIsItsOwnFault) {
    struct Case {
        unsigned flags;
        CertificateFaults faults;
    };
    const Case cases[] = {
        {0, {}},
        {G_TLS_CERTIFICATE_UNKNOWN_CA, {.unknown_authority = true}},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, {.bad_identity = true}},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, {.not_yet_valid = true}},
        {G_TLS_CERTIFICATE_EXPIRED, {.expired = true}},
        {G_TLS_CERTIFICATE_REVOKED, {.revoked = true}},
        {G_TLS_CERTIFICATE_INSECURE, {.insecure = true}},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, {.other = true}},
        {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED, {.unknown_authority = true, .expired = true}},
        // A flag of a later toolkit still refuses.
        {1u << 7, {.other = true}},
    };
    for (const Case& c : cases) {
        // The whole set is compared, so a flag that also raised a second fault would fail here.
        EXPECT_TRUE(certificate_faults(c.flags) == c.faults) << c.flags;
    }
}

#ifdef CVN_DEV_CERT_DIR

// Gives empty text when the file cannot be read. The returned string copies the bytes before owned
// frees the buffer.
std::string read_text(const std::string& path) {
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return {};
    const GCharPtr owned(text);
    return {text, size};
}

// The demo build's authority, its localhost certificate, and two it must not trust: a localhost
// certificate of another authority and one of its own that expired in 2021.
TEST(TlsVerification, OnlyTheAuthoritysCurrentCertificateForTheServiceIsAllowed) {
    const std::string dir = CVN_DEV_CERT_DIR;
    const std::string authority = read_text(dir + "/ca.pem");
    ASSERT_FALSE(authority.empty());
    struct Case {
        const char* file;
        const char* host;
        std::uint16_t port;
        // Only a view: the authority text read above has to outlive the table.
        std::string_view authority;
        CertificateFaults faults;
        CertificateVerdict verdict;
    };
    // The first two rows use one certificate, which has to be valid for the name localhost as well
    // as for the address 127.0.0.1. Each later row changes one thing and expects one fault with
    // its matching verdict; an authority that cannot be parsed counts as other and ends as
    // unverified.
    const Case cases[] = {
        {"localhost.pem", "localhost", 8443, authority, {}, CertificateVerdict::allowed},
        {"localhost.pem", "127.0.0.1", 443, authority, {}, CertificateVerdict::allowed},
        {"localhost-other.pem",
         "localhost",
         8443,
         authority,
         {.unknown_authority = true},
         CertificateVerdict::unknown_authority},
        {"localhost-expired.pem", "localhost", 8443, authority, {.expired = true}, CertificateVerdict::expired},
        {"localhost.pem", "mail.example", 8443, authority, {.bad_identity = true}, CertificateVerdict::bad_identity},
        {"localhost.pem", "localhost", 8443, "not a certificate", {.other = true}, CertificateVerdict::unverified},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.file) + " for " + c.host;
        GErrorPtr error;
        auto certificate = GObjectPtr<GTlsCertificate>::adopt(
            g_tls_certificate_new_from_file((dir + "/" + c.file).c_str(), error.out()));
        ASSERT_TRUE(certificate) << where << ": " << error.message();
        const CertificateFaults faults = verify_with_authority(certificate.get(), c.authority, c.host, c.port);
        EXPECT_TRUE(faults == c.faults) << where;
        // The rule for a service at exactly that host and port.
        const ServiceCertificateRule rule(std::string(c.host) + ":" + std::to_string(c.port), true);
        EXPECT_EQ(webview::verdict_name(rule.decide({"https", c.host, c.port}, faults)),
                  webview::verdict_name(c.verdict))
            << where;
    }
    // A missing certificate has to yield a fault: an empty set is what the allowed rows above
    // have.
    EXPECT_TRUE(verify_with_authority(nullptr, authority, "localhost", 8443) == CertificateFaults{.other = true});
}

#endif

}  // namespace
}  // namespace cvn::backend::linux
