#pragma once
// The second instance's side of the hand-off: find the first instance's endpoint, then send it one
// message. The first instance may hold the lock a moment before its endpoint is open, so the look-up
// is retried for about a second before giving up.

#include <chrono>
#include <string_view>

#include "platform/single_instance.h"
#include "shell/single_instance_names.h"

namespace cvn::shell {

inline constexpr int kHandoffLookupAttempts = 40;
inline constexpr std::chrono::milliseconds kHandoffLookupInterval{25};
inline constexpr std::chrono::milliseconds kHandoffSendTimeout{10000};

enum class HandoffOutcome {
    endpoint_missing,  // no endpoint within the attempts; nothing was sent
    delivered,         // the first instance answered
    undelivered,       // found, but the send failed or timed out
};

// Looks for the endpoint up to kHandoffLookupAttempts times, kHandoffLookupInterval apart, and
// sends `payload` as one message of kind 0x0607 to the first one found.
HandoffOutcome hand_over(platform::SingleInstanceSystem& system, const SingleInstanceNames& names,
                         std::string_view payload);

}  // namespace cvn::shell
