/*
 * Decides in two stages whether a rejected certificate may pass. The first looks only at where the
 * chain was presented, the second at what verifying it found. covers() runs the first alone, so a
 * caller can skip verification for a site that would be refused anyway; decide() runs both. The
 * rule holds just the service host and whether an authority exists, both set at construction, so
 * calls do not affect one another.
 */
#include "webview/service_certificate.h"

#include <utility>

#include "config/config.h"

namespace cvn::webview {
namespace {

// "host" stands for port 443, and "host:443" names it too.
bool is_service_host(std::string_view service_host, std::string_view host, int port) {
    // The comparison is exact, letter case included. "a.example:8443" matches host "a.example" on
    // port 8443 only; "a.example" matches it on port 443 only.
    const std::string with_port = std::string(host) + ":" + std::to_string(port);
    return service_host == with_port || (port == 443 && service_host == host);
}

}  // namespace

std::string_view verdict_name(CertificateVerdict verdict) {
    switch (verdict) {
        case CertificateVerdict::allowed:
            return "allowed";
        case CertificateVerdict::no_authority:
            return "no-authority";
        case CertificateVerdict::not_https:
            return "not-https";
        case CertificateVerdict::port_out_of_range:
            return "port-out-of-range";
        case CertificateVerdict::not_service_host:
            return "not-service-host";
        case CertificateVerdict::unknown_authority:
            return "unknown-authority";
        case CertificateVerdict::bad_identity:
            return "bad-identity";
        case CertificateVerdict::not_yet_valid:
            return "not-yet-valid";
        case CertificateVerdict::expired:
            return "expired";
        case CertificateVerdict::revoked:
            return "revoked";
        case CertificateVerdict::insecure:
            return "insecure";
        case CertificateVerdict::unverified:
            return "unverified";
    }
    // Reached only by a value that is no enumerator. Without a default label, a compiler can warn
    // when a new verdict has no case above.
    return "unverified";
}

ServiceCertificateRule::ServiceCertificateRule(std::string service_host, bool has_authority)
    : service_host_(std::move(service_host)), has_authority_(has_authority) {}

// Only whether the PEM text is empty counts here; it is not parsed.
ServiceCertificateRule::ServiceCertificateRule(const config::Config& config)
    : ServiceCertificateRule(config.service_host, !config.service_ca_pem.empty()) {}

CertificateVerdict ServiceCertificateRule::screen(const CertificateSite& site) const {
    if (!has_authority_) return CertificateVerdict::no_authority;
    if (site.scheme != "https") return CertificateVerdict::not_https;
    if (site.port <= 0 || site.port > 65535) return CertificateVerdict::port_out_of_range;
    if (!is_service_host(service_host_, site.host, site.port)) return CertificateVerdict::not_service_host;
    return CertificateVerdict::allowed;
}

bool ServiceCertificateRule::covers(const CertificateSite& site) const {
    return screen(site) == CertificateVerdict::allowed;
}

CertificateVerdict ServiceCertificateRule::decide(const CertificateSite& site, const CertificateFaults& faults) const {
    // The site is screened again here, so the answer does not depend on covers() having been
    // called. A refusal of the site outranks every fault.
    if (const CertificateVerdict verdict = screen(site); verdict != CertificateVerdict::allowed) return verdict;
    // These tests follow the enumerators' order, which the header promises: a chain both expired
    // and revoked is reported as expired.
    if (faults.unknown_authority) return CertificateVerdict::unknown_authority;
    if (faults.bad_identity) return CertificateVerdict::bad_identity;
    if (faults.not_yet_valid) return CertificateVerdict::not_yet_valid;
    if (faults.expired) return CertificateVerdict::expired;
    if (faults.revoked) return CertificateVerdict::revoked;
    if (faults.insecure) return CertificateVerdict::insecure;
    if (faults.other) return CertificateVerdict::unverified;
    return CertificateVerdict::allowed;
}

}  // namespace cvn::webview
