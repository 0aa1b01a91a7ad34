/*
 * Tries the lock first, and only when another instance holds it looks up that instance's endpoint
 * and sends the encoded directory and arguments. The outcome of the sending does not change the
 * claim.
 */
#include "shell/handoff_sender.h"

#include <string>

#include "shell/handoff_message.h"

namespace cvn::shell {

HandoffOutcome hand_over(platform::SingleInstanceSystem& system, const SingleInstanceNames& names,
                         std::string_view payload) {
    std::unique_ptr<platform::HandoffPeer> peer;
    for (int attempt = 0; attempt < kHandoffLookupAttempts; ++attempt) {
        // No pause before the first look: 40 attempts make at most 39 pauses of 25 ms, 975 ms in
        // all.
        if (attempt > 0) system.sleep_for(kHandoffLookupInterval);
        peer = system.find_endpoint(names.endpoint_class, names.endpoint);
        if (peer) break;
    }
    if (!peer) return HandoffOutcome::endpoint_missing;
    // Comes before the send because the receiver may raise its window while still handling the
    // message.
    peer->allow_foreground();
    return peer->send(kHandoffDataNulSeparated, payload, kHandoffSendTimeout) ? HandoffOutcome::delivered
                                                                              : HandoffOutcome::undelivered;
}

LaunchClaim claim_or_hand_over(platform::SingleInstanceSystem& system, const SingleInstanceNames& names) {
    auto claim = system.claim_lock(names.lock);
    if (claim && claim->state == platform::LockState::held_elsewhere) {
        const std::string payload = encode_handoff_payload(system.working_directory(), system.command_line());
        (void)hand_over(system, names, payload);
        return {.handed_over = true, .lock = nullptr};
    }
    return {.handed_over = false, .lock = claim ? std::move(claim->lock) : nullptr};
}

}  // namespace cvn::shell
