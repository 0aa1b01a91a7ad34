#pragma once
// The toolkit's verification of a presented chain against the build's own authority, told in the
// core's terms so that the core decides what is allowed.

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "webview/service_certificate.h"

namespace cvn::backend::linux {

// The faults named by the toolkit's flags; a flag without a name of its own counts as another failure.
// The bits as a plain number: a newer GLib may set one the enumeration does not name, and such a
// value is no valid GTlsCertificateFlags.
webview::CertificateFaults certificate_faults(guint flags);

// Verifies `certificate` against the authority in `authority_pem` alone, for `host`:`port`. No
// certificate, or an authority that cannot be read, is another failure.
webview::CertificateFaults verify_with_authority(GTlsCertificate* certificate, std::string_view authority_pem,
                                                 const std::string& host, std::uint16_t port);

}  // namespace cvn::backend::linux
