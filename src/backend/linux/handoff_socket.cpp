/*
 * Lets a second start of the program find the first and pass it one message. The lock file and the
 * socket are both located through runtime_path, so the two processes must see the same runtime
 * folder to meet. claim_lock tells whether another process holds the lock; find_endpoint connects
 * to a running instance's socket and gives a peer whose send writes one framed request and reads
 * the answer. That socket is non-blocking, and wait_for holds both halves of the exchange to one
 * deadline.
 */
#include "backend/linux/handoff_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace cvn::backend::linux {
namespace {

// A relative XDG_RUNTIME_DIR is ignored like a missing one, since it would name a different folder
// for each working directory. The uid in the fallback's name keeps users apart in the shared /tmp.
Result<std::string> runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime);
    }
    const uid_t uid = ::geteuid();
    std::string folder = "/tmp/cvn-runtime-" + std::to_string(uid);
    // A folder that already exists is accepted for now, because an earlier start may have made it;
    // the check below decides whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(folder));
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test
    // whatever it points to. Any permission for group or others refuses the folder: 0755 & 077
    // leaves 055, while 0700 leaves 0.
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(system_error(folder));
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
        return fail(folder + " is not a private folder of this user");
    }
    return folder;
}

class FileLock final : public platform::InstanceLock {
public:
    explicit FileLock(Fd fd) : fd_(std::move(fd)) {}
    // Runs before fd_ is destroyed, so the descriptor is still open here. The explicit unlock
    // frees the lock even if a forked child holds a copy of the descriptor.
    ~FileLock() override { ::flock(fd_.get(), LOCK_UN); }

private:
    Fd fd_;
};

// Takes a point in time, not a duration, so repeated waits and interrupted polls use up one
// budget. A remainder below one millisecond is cut to 0 and counts as timed out. An error or
// hang-up also makes poll return above 0; the caller's next send or recv then reports it.
Result<void> wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("the running instance did not answer in time");
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return std::unexpected(system_error("poll"));
    }
}

// The second instance's end of one connection to the first instance's endpoint.
class SocketPeer final : public platform::HandoffPeer {
public:
    explicit SocketPeer(Fd fd) : fd_(std::move(fd)) {}

    // X11 has no call that grants another process the foreground: the first instance presents its
    // window with the X server's current time, which focus-stealing prevention accepts.
    void allow_foreground() override {}

    Result<std::uint64_t> send(std::uint64_t kind, std::string_view payload,
                               std::chrono::milliseconds timeout) override {
        if (payload.size() > kHandoffMaxPayload) return fail("the hand-off message is too large");
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // A 5-byte payload gives a 17-byte frame: kind in bytes 0 to 7, size in 8 to 11, payload
        // from 12.
        std::string frame(kHandoffHeaderSize, '\0');
        put_le(frame.data(), kind, 8);
        put_le(frame.data() + 8, payload.size(), 4);
        frame += payload;

        std::size_t sent = 0;
        while (sent < frame.size()) {
            // The socket may take only part of the frame, so sent marks where to go on.
            // MSG_NOSIGNAL makes a closed connection an error value instead of a SIGPIPE, which by
            // default ends the process.
            const ssize_t n = ::send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (auto ready = wait_for(fd_.get(), POLLOUT, deadline); !ready) return std::unexpected(ready.error());
            } else if (n < 0 && errno != EINTR) {
                return std::unexpected(system_error("send"));
            }
        }

        std::array<char, kHandoffAnswerSize> answer{};
        std::size_t got = 0;
        // A stream may deliver the answer in pieces, so reading goes on until all 8 bytes are
        // there; a close before that counts as failure, even after some bytes.
        while (got < answer.size()) {
            const ssize_t n = ::recv(fd_.get(), answer.data() + got, answer.size() - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0) {
                return fail("the running instance closed the connection without an answer");
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto ready = wait_for(fd_.get(), POLLIN, deadline); !ready) return std::unexpected(ready.error());
            } else if (errno != EINTR) {
                return std::unexpected(system_error("recv"));
            }
        }
        return get_le(answer.data(), kHandoffAnswerSize);
    }

private:
    Fd fd_;
};

}  // namespace

// Writes the lowest byte first: 0x0102 in 2 bytes becomes 02 01. Higher bytes that do not fit are
// dropped, so the caller picks a width that holds the value.
void put_le(char* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t get_le(const char* in, std::size_t bytes) {
    std::uint64_t value = 0;
    // Without the unsigned char step, a byte such as 0xFF could be sign-extended and set all the
    // higher bits of the value.
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

Error system_error(std::string what, int error) { return Error(std::move(what) + ": " + std::strerror(error), error); }

Result<std::string> runtime_path(std::string_view name) {
    auto folder = runtime_folder();
    if (!folder) return std::unexpected(folder.error());
    return *folder + "/" + std::string(name);
}

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing NUL, which the copy below includes; hence a path
    // exactly as long as sun_path is refused too.
    if (path.size() >= sizeof address.sun_path) return fail(path + ": path too long for a socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::geteuid();
}

Result<platform::LockClaim> SocketInstanceSystem::claim_lock(std::string_view name) {
    auto path = runtime_path(name);
    if (!path) return std::unexpected(path.error());
    // O_CLOEXEC keeps the lock from passing to a program started with exec, and O_NOFOLLOW refuses
    // a symbolic link as the lock file.
    Fd fd(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(system_error(*path));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes flock return at once. A lock held by another process is a normal result
        // here, not an error.
        if (errno == EWOULDBLOCK) return platform::LockClaim{platform::LockState::held_elsewhere, nullptr};
        if (errno != EINTR) return std::unexpected(system_error(*path));
    }
    return platform::LockClaim{platform::LockState::claimed, std::make_unique<FileLock>(std::move(fd))};
}

// The socket's path alone addresses it; the class name has no counterpart here.
std::unique_ptr<platform::HandoffPeer> SocketInstanceSystem::find_endpoint(std::string_view /*class_name*/,
                                                                           std::string_view name) {
    auto path = runtime_path(name);
    if (!path) return nullptr;
    auto address = socket_address(*path);
    if (!address) return nullptr;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return nullptr;
    // A socket file left behind with nobody listening fails here, and the caller gets null as for
    // a missing one.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
    // Our working directory and arguments go to this user's instance only.
    if (!peer_is_this_user(fd.get())) return nullptr;
    return std::make_unique<SocketPeer>(std::move(fd));
}

void SocketInstanceSystem::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::vector<std::string> SocketInstanceSystem::command_line() {
    std::string text;
    Fd fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::array<char, 4096> chunk{};
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    // Each argument is followed by a NUL; empty arguments are kept.
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text.size()) {
        // "a\0\0b\0" gives "a", "" and "b"; start then equals the size and the loop ends.
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string SocketInstanceSystem::working_directory() {
    std::string buffer(256, '\0');
    while (true) {
        // A path of 300 characters fails with ERANGE at 256 bytes and fits after one doubling to
        // 512. Any other error gives an empty string.
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.c_str());
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::unique_ptr<platform::HandoffEndpoint>> SocketInstanceSystem::open_endpoint(
    std::string_view /*class_name*/, std::string_view /*name*/, platform::HandoffHandler /*handler*/) {
    return fail("this process receives no hand-off messages");
}

}  // namespace cvn::backend::linux
