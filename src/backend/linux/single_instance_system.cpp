// The first instance's hand-off endpoint on the GLib main loop, added to the single-instance
// objects of handoff_socket.h (which describes the wire format).

#include "backend/linux/single_instance_system.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <list>
#include <utility>

#include "backend/linux/glib_ptr.h"
#include "backend/linux/handoff_socket.h"

namespace cvn::backend::linux {
namespace {

// A sender writes its whole message at once; one that stalls longer than this is dropped, so a
// silent peer costs nothing but a descriptor for a moment.
constexpr guint kReceiveTimeoutMs = 5000;
constexpr int kListenBacklog = 16;
// Out of descriptors or kernel memory, accept fails while the listener stays readable; its watch
// is put aside for this long, doubling up to the ceiling, so the loop idles until they are free.
constexpr guint kAcceptBackoffFirstMs = 50;
constexpr guint kAcceptBackoffLastMs = 1600;

// The first instance's end: accepts connections from the same user and reads one framed message
// from each without ever blocking the main loop.
class SocketEndpoint final : public platform::HandoffEndpoint {
public:
    SocketEndpoint(Fd listener, std::string path, platform::HandoffHandler handler)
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
            std::size_t wanted = kHandoffHeaderSize;
            if (buffer.size() >= kHandoffHeaderSize) {
                const std::uint64_t size = get_le(buffer.data() + 8, 4);
                if (size > kHandoffMaxPayload) break;  // refused: closed without reading the rest
                wanted = kHandoffHeaderSize + static_cast<std::size_t>(size);
                if (buffer.size() == wanted) {
                    self->deliver(*connection);
                    break;
                }
            }
            const ssize_t got =
                ::recv(connection->fd.get(), chunk.data(), std::min(chunk.size(), wanted - buffer.size()), 0);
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
        const std::uint64_t answer =
            handler_ ? handler_(kind, buffer.data() + kHandoffHeaderSize, buffer.size() - kHandoffHeaderSize) : 0;
        std::array<char, kHandoffAnswerSize> reply{};
        put_le(reply.data(), answer, kHandoffAnswerSize);
        // A fresh socket's send buffer takes eight bytes at once; a peer that left just misses them.
        (void)::send(connection.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Its sources go with it.
    void drop(Connection* connection) {
        connections_.remove_if([connection](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
    }

    Fd listener_;
    std::string path_;
    platform::HandoffHandler handler_;
    guint backoff_ms_ = kAcceptBackoffFirstMs;
    // The sources and the connections after what their callbacks read, so they go first.
    SourceId watch_;          // the listener's, while accepting
    SourceId backoff_timer_;  // instead of it, while backing off
    std::list<std::unique_ptr<Connection>> connections_;
};

class LinuxSingleInstanceSystem final : public SocketInstanceSystem {
public:
    // The socket's path alone addresses it; the class name has no counterpart here.
    Result<std::unique_ptr<platform::HandoffEndpoint>> open_endpoint(std::string_view /*class_name*/,
                                                                     std::string_view name,
                                                                     platform::HandoffHandler handler) override {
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
        return std::unique_ptr<platform::HandoffEndpoint>(
            new SocketEndpoint(std::move(fd), std::move(*path), std::move(handler)));
    }
};

}  // namespace

std::unique_ptr<platform::SingleInstanceSystem> make_single_instance_system() {
    return std::make_unique<LinuxSingleInstanceSystem>();
}

}  // namespace cvn::backend::linux
