#pragma once
// Requests whose payload is big enough that reading it (a JSON parse builds about fifty bytes a
// value) would hold the main loop are read on a thread of the bridge's own. What comes from one
// source still runs in the order it came: a request waits for the big ones before it.

#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/invocation.h"

namespace cvn::bridge {

// Payloads of up to this many bytes are read on the main thread, the way they come. A parse of one
// this size takes a few milliseconds at worst ("[1,1,…]", a value every two bytes), well within a
// frame; nearly every request is far smaller and never pays the trip to another thread and back.
inline constexpr std::size_t kMainThreadPayload = std::size_t{256} * 1024;
// What may wait to be read (or behind what is read) at once, all sources together: one body of the
// largest size always fits. Each waiting request counts at least kLeastWaitingCost bytes.
inline constexpr std::size_t kMaxWaitingPayloads = std::size_t{256} * 1024 * 1024;
inline constexpr std::size_t kLeastWaitingCost = 256;
// Told to a request refused because too much waits.
inline constexpr std::string_view kTooMuchWaitingText =
    "too many bridge payloads waiting to be read: the limit is 256 MiB at once";

// Runs a task on another thread; tasks run one after another in the order given.
using OffMainRoute = std::function<void(std::function<void()>)>;

// One thread and its queue, started with the first task. Tasks still waiting when it goes are
// dropped; the one running finishes first.
class ReadThread {
public:
    ReadThread() = default;
    ReadThread(const ReadThread&) = delete;
    ReadThread& operator=(const ReadThread&) = delete;
    ~ReadThread();

    void post(std::function<void()> task);

private:
    std::mutex mutex_;
    // A plain condition and a flag: the stop-token wait of condition_variable_any never wakes
    // with every threads library this is built with.
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

class PayloadReads {
public:
    // Where requests come from, which orders them: one document's frame of one web view.
    struct Source {
        const void* view = nullptr;
        std::uint64_t document = 0;
        bool top_frame = false;
        std::string origin;
        auto operator<=>(const Source&) const = default;
    };
    // What a read gives: the rest of the request's work, run on the main thread.
    using Then = std::function<void()>;
    // Reads the payload; may run on another thread, so it touches nothing but what it holds.
    using Read = std::function<Then()>;

    // `off_main` takes the reads of big payloads; `to_main` brings their results back to the loop.
    PayloadReads(OffMainRoute off_main, MainThreadRoute to_main);

    // Main thread. Reads a request of `size` payload bytes from the source (`view` .. `origin`) and runs what the read
    // gives, once every earlier request from `source` has run: at once when none waits and the payload is small. False,
    // and nothing done, when too much waits already.
    bool submit(const void* view, std::uint64_t document, bool top_frame, std::string_view origin, std::size_t size,
                Read read);

private:
    struct Entry {
        bool ready = false;
        Read read;  // for an entry read on the main thread, when its turn comes
        Then then;
        std::size_t cost = 0;
    };
    struct State {
        std::map<Source, std::deque<std::shared_ptr<Entry>>> waiting;
        std::size_t waiting_bytes = 0;
    };
    static void run_ready(const std::shared_ptr<State>& state, const Source& source);

    OffMainRoute off_main_;
    MainThreadRoute to_main_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace cvn::bridge
