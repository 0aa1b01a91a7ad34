// Builds URL patterns from arbitrary bytes (as a constructor string and as a pathname) and
// matches them; also matches the bytes as a URL against the remote page pattern.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // patterns compile to regular expressions; keep runs short
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const auto remote = cvn::base::remote_context_pattern("https://mail.corvinelle.example/*");
    (void)remote->test(input);

    const char* urls[] = {"https://mail.corvinelle.example/mail/inbox?page=2#m-42", "mailto:a@b.example",
                          "http://[::1]:8080/a/b/c"};
    if (auto pattern = cvn::base::UrlPattern::create(input, std::string_view("https://h.example/base/"))) {
        for (const char* url : urls) (void)pattern->exec(url);
    }
    cvn::base::UrlPatternInit init;
    init.pathname = std::string(input);
    if (auto pattern = cvn::base::UrlPattern::create(init, {.ignore_case = size % 2 == 1})) {
        for (const char* url : urls) (void)pattern->exec(url);
        (void)pattern->exec(init);
    }
    (void)cvn::base::remote_context_pattern(input);
    return 0;
}
