#pragma once
// What the single-instance guard needs from the operating system: a lock that marks the first
// instance, an endpoint the first instance receives hand-off messages on, and a way for a later
// instance to find that endpoint and send one message to it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cvn::platform {

// Held while it exists. The system drops it with its holder, so a crashed instance never blocks
// the next start.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// Receives hand-off messages while it exists; destroying it closes and removes it.
class HandoffEndpoint {
public:
    virtual ~HandoffEndpoint() = default;
};

// Runs on the main thread inside the event loop, once per message; the value returned is the
// answer sent back to the sender.
using HandoffHandler = std::function<std::uint64_t(std::uint64_t kind, const char* data, std::size_t size)>;

// The first instance's endpoint as a later instance found it.
class HandoffPeer {
public:
    virtual ~HandoffPeer() = default;
    // Lets the first instance bring its window to the foreground, where the system asks for that.
    virtual void allow_foreground() = 0;
    // Sends one message and waits for its answer, at most `timeout` in all.
    virtual Result<std::uint64_t> send(std::uint64_t kind, std::string_view payload,
                                       std::chrono::milliseconds timeout) = 0;
};

enum class LockState { claimed, held_elsewhere };

struct LockClaim {
    LockState state = LockState::claimed;
    std::unique_ptr<InstanceLock> lock;  // set when claimed
};

class SingleInstanceSystem {
public:
    virtual ~SingleInstanceSystem() = default;
    // Tries to take the lock of that name without waiting. An error means it could not be tried.
    virtual Result<LockClaim> claim_lock(std::string_view name) = 0;
    // Opens the endpoint that `find_endpoint` with the same names reaches. Main thread; the event
    // loop must exist.
    virtual Result<std::unique_ptr<HandoffEndpoint>> open_endpoint(std::string_view class_name, std::string_view name,
                                                                   HandoffHandler handler) = 0;
    // The endpoint of that class and name, or null when none answers (yet).
    virtual std::unique_ptr<HandoffPeer> find_endpoint(std::string_view class_name, std::string_view name) = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // The process's own command line, program path first, as the system holds it.
    virtual std::vector<std::string> command_line() = 0;
    // The current working directory; empty when it cannot be read.
    virtual std::string working_directory() = 0;
};

}  // namespace cvn::platform
