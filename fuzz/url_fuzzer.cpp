// Parses arbitrary bytes as a URL, alone and against a base. Besides the sanitizers it checks
// that serialising and parsing again is stable, which the URL Standard promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const auto base = cvn::base::Url::parse("https://mail.corvinelle.example/mail/inbox?page=2#m-42");
    for (const cvn::base::Url* b : {static_cast<const cvn::base::Url*>(nullptr), &*base}) {
        const auto url = cvn::base::Url::parse(input, b);
        if (!url) continue;
        const std::string href = url->href();
        const auto again = cvn::base::Url::parse(href);
        if (!again || again->href() != href) std::abort();
        (void)url->origin();
    }
    return 0;
}
