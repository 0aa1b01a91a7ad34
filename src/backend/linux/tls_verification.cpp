/*
 * Checks a certificate against one given authority with GLib and turns the resulting flags into
 * the core's fault record, where several faults can be set at once.
 */
#include "backend/linux/tls_verification.h"

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

// Zero flags give a record without faults. G_TLS_CERTIFICATE_VALIDATE_ALL is 0x7f, so an unknown
// bit such as 0x80 sets only other.
webview::CertificateFaults certificate_faults(guint flags) {
    const auto has = [flags](GTlsCertificateFlags flag) { return (flags & static_cast<guint>(flag)) != 0; };
    return {
        .unknown_authority = has(G_TLS_CERTIFICATE_UNKNOWN_CA),
        .bad_identity = has(G_TLS_CERTIFICATE_BAD_IDENTITY),
        .not_yet_valid = has(G_TLS_CERTIFICATE_NOT_ACTIVATED),
        .expired = has(G_TLS_CERTIFICATE_EXPIRED),
        .revoked = has(G_TLS_CERTIFICATE_REVOKED),
        .insecure = has(G_TLS_CERTIFICATE_INSECURE),
        .other =
            has(G_TLS_CERTIFICATE_GENERIC_ERROR) || (flags & ~static_cast<guint>(G_TLS_CERTIFICATE_VALIDATE_ALL)) != 0,
    };
}

webview::CertificateFaults verify_with_authority(GTlsCertificate* certificate, std::string_view authority_pem,
                                                 const std::string& host, std::uint16_t port) {
    if (certificate == nullptr) return {.other = true};
    GErrorPtr error;
    auto authority = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(authority_pem.data(), static_cast<gssize>(authority_pem.size()), error.out()));
    // Stops here because verifying without an authority would leave out the check of the issuer.
    if (!authority) return {.other = true};
    // Only holds the host name for the identity check; nothing is looked up or connected.
    auto identity = GObjectPtr<GSocketConnectable>::adopt(g_network_address_new(host.c_str(), port));
    return certificate_faults(
        static_cast<guint>(g_tls_certificate_verify(certificate, identity.get(), authority.get())));
}

}  // namespace cvn::backend::linux
