#include "backend/linux/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cvn::backend::linux {

Result<void> fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // Blocks only until the kernel's pool is initialised, once per boot.
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("getrandom failed: ") + std::strerror(errno), errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace cvn::backend::linux
