// Makes arbitrary bytes a download's file name. Besides the sanitizers it checks what the name
// promises: one non-empty, well-formed name within the bound, never hidden, without folder parts or
// control characters, that making safe again leaves as it is, and whose numbered forms stay one name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "services/downloads/download_name.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void check_plain(const std::string& name) {
    check(!name.empty() && cvn::base::is_valid_utf8(name));
    check(name.front() != '.' && name.front() != ' ' && name.back() != ' ');
    check(name.find_first_of("/\\") == std::string::npos);
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = cvn::base::decode_utf8(name, pos);
        check(c >= 0x20 && !(c >= 0x7f && c <= 0x9f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string safe = cvn::services::safe_download_name(input);
    check(safe.size() <= cvn::services::kMaxDownloadNameBytes);
    check_plain(safe);
    check(cvn::services::safe_download_name(safe) == safe);
    const unsigned n = size == 0 ? 1 : data[0] + 1u;
    const std::string numbered = cvn::services::numbered_download_name(safe, n);
    check_plain(numbered);
    check(numbered != safe && numbered.size() == safe.size() + 3 + std::to_string(n).size());
    return 0;
}
