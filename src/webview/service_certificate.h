#pragma once
// Whether a certificate the engine rejected may still be allowed: the build may carry a certificate
// authority of its own, trusted for the service host alone. The backend verifies the presented chain
// against that authority with its toolkit; what may be allowed is decided here. An engine may keep
// the allowed certificate per host rather than per host and port (the Linux one does): the same
// certificate on another port of the service host is then trusted too.

#include <cstdint>
#include <string>
#include <string_view>

namespace cvn::config {
class Config;
}

namespace cvn::webview {

// What verifying a presented chain against the build's authority, for the host and port it was
// presented for, found wrong. None set: the chain verified.
struct CertificateFaults {
    bool unknown_authority = false;  // not issued by the build's authority
    bool bad_identity = false;       // not for that host
    bool not_yet_valid = false;
    bool expired = false;
    bool revoked = false;
    bool insecure = false;  // signed with an algorithm no longer trusted
    bool other = false;     // any other failure, a chain or authority that cannot be read among them

    bool operator==(const CertificateFaults&) const = default;
};

// Allowed, or the reason for refusing; when several apply, the first in this order.
enum class CertificateVerdict : std::uint8_t {
    allowed,
    no_authority,  // the build carries no authority of its own
    not_https,
    port_out_of_range,  // outside 1-65535
    not_service_host,   // another host, or the service host on another port
    unknown_authority,
    bad_identity,
    not_yet_valid,
    expired,
    revoked,
    insecure,
    unverified,
};

// A short name for diagnostics: "allowed", "not-service-host", "expired", ...
std::string_view verdict_name(CertificateVerdict verdict);

// Where a chain was presented. The scheme is lower case, as a parsed URL has it; the port is the
// URL's, or 443 when it names none.
struct CertificateSite {
    std::string_view scheme;
    std::string_view host;
    int port = 443;
};

class ServiceCertificateRule {
public:
    // `service_host` is "host", meaning port 443, or "host:port".
    ServiceCertificateRule(std::string service_host, bool has_authority);
    // The configured service host, and whether the build embeds an authority.
    explicit ServiceCertificateRule(const config::Config& config);

    // Whether a chain presented at `site` could be allowed at all, whatever it is: only then is it
    // worth verifying.
    bool covers(const CertificateSite& site) const;

    // The decision for a chain presented at `site`, given what verifying it found.
    CertificateVerdict decide(const CertificateSite& site, const CertificateFaults& faults) const;

private:
    CertificateVerdict screen(const CertificateSite& site) const;

    std::string service_host_;
    bool has_authority_;
};

}  // namespace cvn::webview
