#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>

#include "base/z85.h"
#include "platform/random.h"

namespace cvn::bridge {

Result<std::string> generate_invoke_key() {
    std::array<std::uint8_t, kInvokeKeyBytes> bytes{};
    if (auto ok = platform::fill_random(bytes); !ok) return std::unexpected(ok.error());
    return base::z85_encode(bytes);
}

}  // namespace cvn::bridge
