/*
 * Wraps a hand-off payload without copying it, and passes a received one to the handler under the
 * same size bound.
 */
#include "backend/windows/copy_data.h"

namespace cvn::backend::windows {

Result<CopyData> copy_data_for(std::uint64_t kind, std::string_view payload) {
    // Must come before the cast to 32 bits, which could cut a larger size; exactly 1048576 bytes
    // still pass.
    if (payload.size() > kCopyDataMaxPayload) return fail(std::string(kCopyDataTooLargeText));
    return CopyData{.kind = static_cast<std::uintptr_t>(kind),
                    .size = static_cast<std::uint32_t>(payload.size()),
                    .data = payload.data()};
}

std::uintptr_t receive_copy_data(const platform::HandoffHandler& handler, const CopyData& message) {
    if (message.size > kCopyDataMaxPayload || !handler) return 0;
    const char* bytes = static_cast<const char*>(message.data);
    return static_cast<std::uintptr_t>(handler(message.kind, bytes, bytes == nullptr ? 0 : message.size));
}

}  // namespace cvn::backend::windows
