// The first instance's hand-off endpoint as it really runs: a socket in a temporary runtime
// folder, a raw client written here, and the default main context driven by the test.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/linux/single_instance_system.h"

namespace cvn::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kEndpointName[] = "endpoint-test-siw";
constexpr std::uint64_t kMaxPayload = 1024 * 1024;

std::string le_bytes(std::uint64_t value, std::size_t bytes) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string header(std::uint64_t kind, std::uint64_t size) { return le_bytes(kind, 8) + le_bytes(size, 4); }

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return text;
}

// One turn of the default context; a short nap when nothing was ready, so waiting on the peer
// does not burn the test's time.
void step() {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

// Everything the default context has ready, without waiting for more.
void run_ready() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

template <class Done>
bool run_until(Done done, std::chrono::milliseconds limit = 3s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        step();
    }
    return true;
}

// A second instance's end, without the framing of the real peer.
class Client {
public:
    explicit Client(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // Runs the loop whenever the socket is full, so the endpoint drains it.
    bool send_all(std::string_view bytes) {
        const auto deadline = Clock::now() + 5s;
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
                step();
            } else if (n >= 0 || errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    void stop_sending() { ::shutdown(fd_, SHUT_WR); }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // What the endpoint sent before it closed the connection; nothing when it was still open at
    // the deadline.
    std::optional<std::string> reply_until_closed(std::chrono::milliseconds limit = 3s) {
        std::string got;
        const bool closed = run_until(
            [&] {
                std::array<char, 64> chunk{};
                while (true) {
                    const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
                    if (n > 0) {
                        got.append(chunk.data(), static_cast<std::size_t>(n));
                    } else if (n < 0 && errno == EINTR) {
                        continue;
                    } else {
                        return n == 0 || errno != EAGAIN;
                    }
                }
            },
            limit);
        if (!closed) return std::nullopt;
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Lowers the soft descriptor limit and fills the table up to it; gives both back when destroyed.
class DescriptorDrought {
public:
    DescriptorDrought() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        while (true) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                full_ = errno == EMFILE;
                break;
            }
            fillers_.push_back(fd);
        }
    }
    ~DescriptorDrought() {
        for (const int fd : fillers_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorDrought(const DescriptorDrought&) = delete;
    DescriptorDrought& operator=(const DescriptorDrought&) = delete;

    bool full() const { return full_; }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
    bool full_ = false;
};

struct Call {
    std::uint64_t kind = 0;
    std::string payload;
};

// Answers every message with the complement of its kind, so all eight answer bytes matter.
class LiveEndpoint : public testing::Test {
protected:
    void SetUp() override {
        std::string folder = "/tmp/cvn-endpoint-XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr) << std::strerror(errno);
        folder_ = folder;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);

        system_ = backend::linux::make_single_instance_system();
        auto endpoint = system_->open_endpoint("endpoint-test-sic", kEndpointName,
                                               [this](std::uint64_t kind, const char* data, std::size_t size) {
                                                   calls_.push_back({kind, std::string(data, size)});
                                                   return ~kind;
                                               });
        ASSERT_TRUE(endpoint) << endpoint.error().message;
        endpoint_ = std::move(*endpoint);
    }

    void TearDown() override {
        endpoint_.reset();
        run_ready();
        if (saved_runtime_) {
            ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

    std::string path() const { return folder_ + "/" + kEndpointName; }

    std::string folder_;
    std::optional<std::string> saved_runtime_;
    std::unique_ptr<SingleInstanceSystem> system_;
    std::unique_ptr<HandoffEndpoint> endpoint_;
    std::vector<Call> calls_;
};

using HandoffFraming = LiveEndpoint;

// Each case is one connection to the same endpoint, so every case also shows that the ones
// before it left the endpoint serving.
TEST_F(HandoffFraming, AnswersWholeMessagesAndClosesTheRestUnanswered) {
    constexpr std::uint64_t kKind = 0x1122'3344'5566'0607;
    constexpr std::size_t kWhole = 12 + kMaxPayload;
    struct Case {
        const char* what;
        std::uint64_t declared;         // the size the header gives
        std::size_t sent;               // bytes of the frame sent, header included
        std::vector<std::size_t> cuts;  // frame offsets where one send ends and the loop runs
        bool leaves;                    // the client stops sending after them
        bool answered;
    };
    const Case cases[] = {
        {"whole message at once", 5, 17, {}, false, true},
        {"header in two pieces, 1 then 11", 5, 17, {1, 12}, false, true},
        {"header in two pieces, 11 then 1", 5, 17, {11, 12}, false, true},
        {"every header byte alone, payload in two", 9, 21, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16}, false, true},
        {"empty payload, header in pieces", 0, 12, {1, 8}, false, true},
        {"exactly the largest payload", kMaxPayload, kWhole, {12}, false, true},
        {"one byte over the largest payload", kMaxPayload + 1, 12, {}, false, false},
        {"the largest size a header can give", 0xFFFF'FFFF, 12, {}, false, false},
        {"peer leaves in the middle of the header", 5, 7, {}, true, false},
        {"peer leaves in the middle of the payload", 64, 32, {12}, true, false},
        {"peer leaves one byte short", 64, 75, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls_.clear();
        const std::string payload = pattern(std::max<std::size_t>(c.sent, 12) - 12);
        const std::string frame = (header(kKind, c.declared) + payload).substr(0, c.sent);

        Client client(path());
        ASSERT_TRUE(client.connected());
        std::size_t at = 0;
        for (const std::size_t cut : c.cuts) {
            ASSERT_TRUE(client.send_all(std::string_view(frame).substr(at, cut - at)));
            at = cut;
            run_ready();
        }
        ASSERT_TRUE(client.send_all(std::string_view(frame).substr(at)));
        if (c.leaves) client.stop_sending();

        const std::optional<std::string> reply = client.reply_until_closed();
        ASSERT_TRUE(reply.has_value()) << "still open at the deadline";
        if (c.answered) {
            EXPECT_EQ(*reply, le_bytes(~kKind, 8));
            ASSERT_EQ(calls_.size(), 1u);
            EXPECT_EQ(calls_[0].kind, kKind);
            EXPECT_EQ(calls_[0].payload.size(), payload.size());
            EXPECT_TRUE(calls_[0].payload == payload);
        } else {
            EXPECT_EQ(reply->size(), 0u) << "answered";
            EXPECT_TRUE(calls_.empty()) << "the handler ran";
        }
    }
}

// The sending side keeps to the same bound: the largest payload arrives whole, one byte more is
// refused before anything is sent.
TEST_F(HandoffFraming, TheSenderSendsTheLargestPayloadAndRefusesOneByteMore) {
    const struct {
        std::size_t size;
        std::string answer;  // the hand-off's answer, or the sender's error
    } cases[] = {
        {kMaxPayload, std::to_string(~std::uint64_t{7})},
        {kMaxPayload + 1, "the hand-off message is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        calls_.clear();
        const std::string payload = pattern(c.size);
        auto peer = system_->find_endpoint("endpoint-test-sic", kEndpointName);
        ASSERT_NE(peer, nullptr);
        std::atomic<bool> done{false};
        std::string answer;
        // The endpoint runs on this thread's loop, so the sender, which blocks, has one of its own.
        std::jthread sender([&] {
            const auto sent = peer->send(7, payload, 5s);
            answer = sent ? std::to_string(*sent) : sent.error().message;
            done = true;
        });
        ASSERT_TRUE(run_until([&] { return done.load(); }, 10s));
        sender.join();
        run_ready();
        EXPECT_EQ(answer, c.answer);
        if (c.size <= kMaxPayload) {
            ASSERT_EQ(calls_.size(), 1u);
            EXPECT_TRUE(calls_[0].payload == payload);
        } else {
            EXPECT_TRUE(calls_.empty()) << "the handler ran";
        }
    }
}

TEST_F(HandoffFraming, ServesTheNextClientAfterOneClosedInThePayload) {
    Client leaver(path());
    ASSERT_TRUE(leaver.send_all(header(1, 100) + pattern(40)));
    run_ready();
    leaver.close();
    run_ready();

    Client next(path());
    ASSERT_TRUE(next.send_all(header(2, 3) + "abc"));
    EXPECT_EQ(next.reply_until_closed(), le_bytes(~std::uint64_t{2}, 8));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].kind, 2u);
    EXPECT_EQ(calls_[0].payload, "abc");
}

using HandoffListener = LiveEndpoint;

TEST_F(HandoffListener, IdlesWhileOutOfDescriptorsAndServesOnceTheyAreBack) {
    // The client's socket is made while there are descriptors; it waits in the backlog.
    Client client(path());
    ASSERT_TRUE(client.send_all(header(7, 5) + "hello"));

    std::optional<DescriptorDrought> drought(std::in_place);
    ASSERT_TRUE(drought->full());
    // A loop that spins turns thousands of times in this while; an idle one, a handful.
    bool over = false;
    g_timeout_add(
        300,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    int turns = 0;
    while (!over) {
        g_main_context_iteration(nullptr, TRUE);
        ++turns;
    }
    EXPECT_LT(turns, 50);
    EXPECT_TRUE(calls_.empty());

    drought.reset();
    EXPECT_EQ(client.reply_until_closed(), le_bytes(~std::uint64_t{7}, 8));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].payload, "hello");
}

// The back-off timer holds the endpoint; one left behind would run on a freed endpoint.
TEST_F(HandoffListener, LeavesNothingInTheLoopWhenClosedWhileBackingOff) {
    Client client(path());
    {
        DescriptorDrought drought;
        ASSERT_TRUE(drought.full());
        run_ready();
    }
    void* endpoint = endpoint_.get();
    ASSERT_NE(g_main_context_find_source_by_user_data(nullptr, endpoint), nullptr);
    endpoint_.reset();
    EXPECT_EQ(g_main_context_find_source_by_user_data(nullptr, endpoint), nullptr);
}

}  // namespace
}  // namespace cvn::platform
