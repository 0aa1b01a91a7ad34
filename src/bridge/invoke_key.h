#pragma once
// The per-process invoke key: 16 random bytes from the operating system, Z85-encoded to 20
// characters. Every page request must carry it.

#include <string>

#include "base/error.h"

namespace cvn::platform {
class Backend;
}

namespace cvn::bridge {

inline constexpr std::size_t kInvokeKeyBytes = 16;

Result<std::string> generate_invoke_key(platform::Backend& backend);

}  // namespace cvn::bridge
