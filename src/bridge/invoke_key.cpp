/*
 * Draws kInvokeKeyBytes from the platform's random source and returns them as Z85 text, or passes
 * the source's error on unchanged.
 */
#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>

#include "base/z85.h"
#include "platform/backend.h"

namespace cvn::bridge {

Result<std::string> generate_invoke_key(platform::Backend& backend) {
    std::array<std::uint8_t, kInvokeKeyBytes> bytes{};
    if (auto ok = backend.fill_random(bytes); !ok) return std::unexpected(ok.error());
    return base::z85_encode(bytes);
}

}  // namespace cvn::bridge
