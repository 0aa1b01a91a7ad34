/*
 * Polls until the peer's endpoint appears, then makes one send and turns its result into an
 * outcome.
 */
#include "shell/handoff_sender.h"

#include "shell/handoff_message.h"

namespace cvn::shell {

HandoffOutcome hand_over(platform::SingleInstanceSystem& system, const SingleInstanceNames& names,
                         std::string_view payload) {
    std::unique_ptr<platform::HandoffPeer> peer;
    for (int attempt = 0; attempt < kHandoffLookupAttempts; ++attempt) {
        // There is no wait before the first try, so 40 attempts contain 39 waits of 25 ms, 975 ms
        // besides the look-ups.
        if (attempt > 0) system.sleep_for(kHandoffLookupInterval);
        peer = system.find_endpoint(names.endpoint_class, names.endpoint);
        if (peer) break;
    }
    if (!peer) return HandoffOutcome::endpoint_missing;
    peer->allow_foreground();
    return peer->send(kHandoffDataNulSeparated, payload, kHandoffSendTimeout) ? HandoffOutcome::delivered
                                                                              : HandoffOutcome::undelivered;
}

}  // namespace cvn::shell
