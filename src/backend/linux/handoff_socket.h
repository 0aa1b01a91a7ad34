#pragma once
// The single-instance objects on Linux that need no event loop: the lock is a file held with
// flock(2), which the kernel drops with the last descriptor, so a crashed instance never blocks the
// next start; the first instance's hand-off endpoint is a Unix stream socket beside it, which a later
// instance finds and sends its one message to. Both live in the user's runtime folder. This part
// links nothing but the C and C++ libraries, so a launcher can hand over before any toolkit is
// loaded; the receiving end is in single_instance_system.cpp.
//
// Wire format, one message per connection (little-endian, so the layout is the same everywhere):
//   request: data kind   8 bytes
//            size        4 bytes, at most kHandoffMaxPayload
//            payload     `size` bytes
//   answer:  8 bytes, the handler's value, written once the handler has run; then the first
//            instance closes the connection. A refused request is closed without an answer.

#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/linux/unique_fd.h"
#include "base/error.h"
#include "platform/single_instance.h"

namespace cvn::backend::linux {

inline constexpr std::size_t kHandoffHeaderSize = 12;
inline constexpr std::size_t kHandoffAnswerSize = 8;
inline constexpr std::uint32_t kHandoffMaxPayload = 1024 * 1024;

void put_le(char* out, std::uint64_t value, std::size_t bytes);
std::uint64_t get_le(const char* in, std::size_t bytes);

Error system_error(std::string what, int error = errno);
// `name` in $XDG_RUNTIME_DIR, which the session makes private to the user; without one, in a folder
// of our own under /tmp that must be the user's and closed to everyone else, or it is not used.
Result<std::string> runtime_path(std::string_view name);
Result<sockaddr_un> socket_address(const std::string& path);
bool peer_is_this_user(int fd);

// Everything of the single-instance objects but the endpoint: a process that never receives a
// hand-off (a launcher) uses it as it is, and the backend adds the endpoint on its event loop.
class SocketInstanceSystem : public platform::SingleInstanceSystem {
public:
    Result<platform::LockClaim> claim_lock(std::string_view name) override;
    Result<std::unique_ptr<platform::HandoffEndpoint>> open_endpoint(std::string_view class_name, std::string_view name,
                                                                     platform::HandoffHandler handler) override;
    std::unique_ptr<platform::HandoffPeer> find_endpoint(std::string_view class_name, std::string_view name) override;
    void sleep_for(std::chrono::milliseconds duration) override;
    std::vector<std::string> command_line() override;
    std::string working_directory() override;
};

}  // namespace cvn::backend::linux
