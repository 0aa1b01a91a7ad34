#pragma once
// The second instance's side of the hand-off: find the first instance's endpoint, then send it one
// message. The first instance may hold the lock a moment before its endpoint is open, so the look-up
// is retried for about a second before giving up.

#include <chrono>
#include <memory>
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

// What a launch turned out to be. The first instance holds the lock, or runs without one when it
// could not be tried; a later one has handed its working directory and arguments over (whatever
// came of it) and ends with exit code 0.
struct LaunchClaim {
    bool handed_over = false;
    std::unique_ptr<platform::InstanceLock> lock;
};

// Tries to take the lock; when another instance holds it, hands this process's working directory
// and command line over to it.
LaunchClaim claim_or_hand_over(platform::SingleInstanceSystem& system, const SingleInstanceNames& names);

}  // namespace cvn::shell
