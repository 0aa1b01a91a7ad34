// Single-instance objects on Linux: the lock is a file held with flock(2), which the kernel drops
// with the last descriptor, so a crashed instance never blocks the next start; the hand-off
// endpoint is a Unix stream socket beside it. Both live in the user's runtime folder.
//
// Wire format, one message per connection (little-endian, so the layout is the same everywhere):
//   request: data kind   8 bytes
//            size        4 bytes, at most kMaxPayload
//            payload     `size` bytes
//   answer:  8 bytes, the handler's value, written once the handler has run; then the first
//            instance closes the connection. A refused request is closed without an answer.

#include "backend/linux/single_instance_system.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>
#include <utility>

#include "backend/linux/glib_ptr.h"

namespace cvn::platform {
namespace {

using backend::linux::SourceId;

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kAnswerSize = 8;
constexpr std::uint32_t kMaxPayload = 1024 * 1024;
// A sender writes its whole message at once; one that stalls longer than this is dropped, so a
// silent peer costs nothing but a descriptor for a moment.
constexpr guint kReceiveTimeoutMs = 5000;
constexpr int kListenBacklog = 16;
// Out of descriptors or kernel memory, accept fails while the listener stays readable; its watch
// is put aside for this long, doubling up to the ceiling, so the loop idles until they are free.
constexpr guint kAcceptBackoffFirstMs = 50;
constexpr guint kAcceptBackoffLastMs = 1600;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

Error system_error(std::string what, int error = errno) {
    return Error(std::move(what) + ": " + std::strerror(error), error);
}

void put_le(char* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t get_le(const char* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

// $XDG_RUNTIME_DIR, which the session makes private to the user; without one, a folder of our own
// under /tmp that must be the user's and closed to everyone else, or it is not used.
Result<std::string> runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime);
    }
    const uid_t uid = ::geteuid();
    std::string folder = "/tmp/cvn-runtime-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(folder));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(system_error(folder));
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
        return fail(folder + " is not a private folder of this user");
    }
    return folder;
}

Result<std::string> runtime_path(std::string_view name) {
    auto folder = runtime_folder();
    if (!folder) return std::unexpected(folder.error());
    return *folder + "/" + std::string(name);
}

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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

class FileLock final : public InstanceLock {
public:
    explicit FileLock(Fd fd) : fd_(std::move(fd)) {}
    ~FileLock() override { ::flock(fd_.get(), LOCK_UN); }

private:
    Fd fd_;
};

// The first instance's end: accepts connections from the same user and reads one framed message
// from each without ever blocking the main loop.
class SocketEndpoint final : public HandoffEndpoint {
public:
    SocketEndpoint(Fd listener, std::string path, HandoffHandler handler)
        : listener_(std::move(listener)), path_(std::move(path)), handler_(std::move(handler)) {
        watch_listener();
    }

    ~SocketEndpoint() override { ::unlink(path_.c_str()); }

    SocketEndpoint(const SocketEndpoint&) = delete;
    SocketEndpoint& operator=(const SocketEndpoint&) = delete;

private:
    struct Connection {
        SocketEndpoint* owner = nullptr;
        Fd fd;
        std::string buffer;
        SourceId timer;
        SourceId watch;  // goes before the descriptor it watches
    };

    void watch_listener() { watch_ = SourceId(g_unix_fd_add(listener_.get(), G_IO_IN, on_listener, this)); }

    static gboolean on_backoff_over(gpointer data) {
        auto* self = static_cast<SocketEndpoint*>(data);
        self->backoff_timer_.take();  // ends itself
        self->watch_listener();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_listener(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
        auto* self = static_cast<SocketEndpoint*>(data);
        while (true) {
            Fd fd(::accept4(self->listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The pending connections wait in the backlog meanwhile.
                    self->watch_.take();  // ends itself
                    self->backoff_timer_ = SourceId(g_timeout_add(self->backoff_ms_, on_backoff_over, self));
                    self->backoff_ms_ = std::min(self->backoff_ms_ * 2, kAcceptBackoffLastMs);
                    return G_SOURCE_REMOVE;
                }
                break;  // EAGAIN: none left; anything else: try again on the next wake-up
            }
            self->backoff_ms_ = kAcceptBackoffFirstMs;
            if (!peer_is_this_user(fd.get())) continue;  // another user's connection is closed unread
            auto connection = std::make_unique<Connection>();
            connection->owner = self;
            connection->fd = std::move(fd);
            Connection* raw = connection.get();
            raw->watch = SourceId(g_unix_fd_add(raw->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                                on_readable, raw));
            raw->timer = SourceId(g_timeout_add(kReceiveTimeoutMs, on_timeout, raw));
            self->connections_.push_back(std::move(connection));
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_timeout(gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        connection->timer.take();  // ends itself
        connection->owner->drop(connection);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_readable(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        SocketEndpoint* self = connection->owner;
        std::array<char, 64 * 1024> chunk{};
        while (true) {
            std::string& buffer = connection->buffer;
            std::size_t wanted = kHeaderSize;
            if (buffer.size() >= kHeaderSize) {
                const std::uint64_t size = get_le(buffer.data() + 8, 4);
                if (size > kMaxPayload) break;  // refused: closed without reading the rest
                wanted = kHeaderSize + static_cast<std::size_t>(size);
                if (buffer.size() == wanted) {
                    self->deliver(*connection);
                    break;
                }
            }
            const ssize_t got = ::recv(connection->fd.get(), chunk.data(), std::min(chunk.size(), wanted - buffer.size()), 0);
            if (got > 0) {
                buffer.append(chunk.data(), static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            break;  // the peer went away before its message was whole
        }
        connection->watch.take();  // ends itself
        self->drop(connection);
        return G_SOURCE_REMOVE;
    }

    void deliver(Connection& connection) {
        const std::string& buffer = connection.buffer;
        const std::uint64_t kind = get_le(buffer.data(), 8);
        const std::uint64_t answer = handler_ ? handler_(kind, buffer.data() + kHeaderSize, buffer.size() - kHeaderSize) : 0;
        std::array<char, kAnswerSize> reply{};
        put_le(reply.data(), answer, kAnswerSize);
        // A fresh socket's send buffer takes eight bytes at once; a peer that left just misses them.
        (void)::send(connection.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Its sources go with it.
    void drop(Connection* connection) {
        connections_.remove_if([connection](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
    }

    Fd listener_;
    std::string path_;
    HandoffHandler handler_;
    guint backoff_ms_ = kAcceptBackoffFirstMs;
    // The sources and the connections after what their callbacks read, so they go first.
    SourceId watch_;          // the listener's, while accepting
    SourceId backoff_timer_;  // instead of it, while backing off
    std::list<std::unique_ptr<Connection>> connections_;
};

Result<void> wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("the running instance did not answer in time");
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return std::unexpected(system_error("poll"));
    }
}

// The second instance's end of one connection to the first instance's endpoint.
class SocketPeer final : public HandoffPeer {
public:
    explicit SocketPeer(Fd fd) : fd_(std::move(fd)) {}

    // X11 has no call that grants another process the foreground: the first instance presents its
    // window with the X server's current time, which focus-stealing prevention accepts.
    void allow_foreground() override {}

    Result<std::uint64_t> send(std::uint64_t kind, std::string_view payload,
                               std::chrono::milliseconds timeout) override {
        if (payload.size() > kMaxPayload) return fail("the hand-off message is too large");
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string frame(kHeaderSize, '\0');
        put_le(frame.data(), kind, 8);
        put_le(frame.data() + 8, payload.size(), 4);
        frame += payload;

        std::size_t sent = 0;
        while (sent < frame.size()) {
            const ssize_t n = ::send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (auto ready = wait_for(fd_.get(), POLLOUT, deadline); !ready) return std::unexpected(ready.error());
            } else if (n < 0 && errno != EINTR) {
                return std::unexpected(system_error("send"));
            }
        }

        std::array<char, kAnswerSize> answer{};
        std::size_t got = 0;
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
        return get_le(answer.data(), kAnswerSize);
    }

private:
    Fd fd_;
};

class LinuxSingleInstanceSystem final : public SingleInstanceSystem {
public:
    Result<LockClaim> claim_lock(std::string_view name) override {
        auto path = runtime_path(name);
        if (!path) return std::unexpected(path.error());
        Fd fd(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return std::unexpected(system_error(*path));
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return LockClaim{LockState::held_elsewhere, nullptr};
            if (errno != EINTR) return std::unexpected(system_error(*path));
        }
        return LockClaim{LockState::claimed, std::make_unique<FileLock>(std::move(fd))};
    }

    // The socket's path alone addresses it; the class name has no counterpart here.
    Result<std::unique_ptr<HandoffEndpoint>> open_endpoint(std::string_view /*class_name*/, std::string_view name,
                                                           HandoffHandler handler) override {
        auto path = runtime_path(name);
        if (!path) return std::unexpected(path.error());
        auto address = socket_address(*path);
        if (!address) return std::unexpected(address.error());
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) return std::unexpected(system_error("socket"));
        // Only the lock's holder gets here, so a socket file left by a crashed instance is stale.
        ::unlink(path->c_str());
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            return std::unexpected(system_error(*path));
        }
        if (::chmod(path->c_str(), 0600) != 0 || ::listen(fd.get(), kListenBacklog) != 0) {
            auto error = system_error(*path);
            ::unlink(path->c_str());
            return std::unexpected(std::move(error));
        }
        return std::unique_ptr<HandoffEndpoint>(new SocketEndpoint(std::move(fd), std::move(*path), std::move(handler)));
    }

    std::unique_ptr<HandoffPeer> find_endpoint(std::string_view /*class_name*/, std::string_view name) override {
        auto path = runtime_path(name);
        if (!path) return nullptr;
        auto address = socket_address(*path);
        if (!address) return nullptr;
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) return nullptr;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
        // Our working directory and arguments go to this user's instance only.
        if (!peer_is_this_user(fd.get())) return nullptr;
        return std::make_unique<SocketPeer>(std::move(fd));
    }

    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

    std::vector<std::string> command_line() override {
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
            std::size_t end = text.find('\0', start);
            if (end == std::string::npos) end = text.size();
            args.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

    std::string working_directory() override {
        std::string buffer(256, '\0');
        while (true) {
            if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.c_str());
            if (errno != ERANGE) return {};
            buffer.resize(buffer.size() * 2);
        }
    }
};

}  // namespace

}  // namespace cvn::platform

namespace cvn::backend::linux {

std::unique_ptr<platform::SingleInstanceSystem> make_single_instance_system() {
    return std::make_unique<platform::LinuxSingleInstanceSystem>();
}

}  // namespace cvn::backend::linux
