// Parses arbitrary bytes as JSON, as the bridge does with every request body and posted message.
// Besides the sanitizers it checks that what parses serialises to a text that parses again to the
// same serialisation, so an answer built from a request never turns into something else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto value = cvn::base::parse_json(input);
    if (!value) return 0;
    const std::string text = cvn::base::to_json(*value);
    const auto again = cvn::base::parse_json(text);
    if (!again || cvn::base::to_json(*again) != text) std::abort();
    (void)value->find("cmd");
    return 0;
}
