#pragma once
// The hand-off message as WM_COPYDATA carries it between two instances: the data kind in dwData,
// the payload's bytes in lpData and cbData. The payload itself is the core's
// (shell/handoff_message.h); this is only its envelope and its bound.
//
// The system copies a WM_COPYDATA's bytes into the receiver's process whatever their size, and a
// few megabytes can fail there and stall the receiver's loop; a payload over kCopyDataMaxPayload is
// therefore never sent, and one received is answered 0 unread. A real hand-off (a working
// directory and a command line, each at most 32767 UTF-16 units) is far below it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "platform/single_instance.h"

namespace cvn::backend::windows {

inline constexpr std::size_t kCopyDataMaxPayload = 1024 * 1024;
inline constexpr std::string_view kCopyDataTooLargeText = "the hand-off message is too large";

// The fields of a COPYDATASTRUCT.
struct CopyData {
    std::uintptr_t kind = 0;
    std::uint32_t size = 0;
    const void* data = nullptr;
};

// The message to send for `payload`, which it points into; too large a payload is refused.
Result<CopyData> copy_data_for(std::uint64_t kind, std::string_view payload);

// What the hand-off window answers a WM_COPYDATA with: `handler`'s answer (a null pointer counts as
// no data), or 0 without calling it when the payload is over the bound.
std::uintptr_t receive_copy_data(const platform::HandoffHandler& handler, const CopyData& message);

}  // namespace cvn::backend::windows
