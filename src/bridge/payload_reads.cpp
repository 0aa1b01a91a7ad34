/*
 * Large payloads are read away from the main loop while requests from one source still run in the
 * order they came. `submit` either reads and runs a request on the spot or adds an entry to its
 * source's line. A big entry's read goes out through `off_main_`, and its result comes back
 * through `to_main_`, which marks the entry ready and lets `run_ready` drain the line from its
 * head. The lines and the byte count belong to the main thread and have no lock; the read thread's
 * queue has its own mutex.
 */
#include "bridge/payload_reads.h"

#include <algorithm>
#include <utility>

namespace cvn::bridge {

ReadThread::~ReadThread() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        tasks_.clear();
        stopping_ = true;
    }
    // The flag was set under the mutex, so the thread cannot check it, miss the change and then
    // sleep through this wake.
    wake_.notify_one();
    thread_.join();
}

void ReadThread::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (thread_.joinable()) {
        wake_.notify_one();
        return;
    }
    // Started under the lock: the new thread blocks on the mutex until `thread_` is assigned and
    // `post` returns.
    thread_ = std::thread([this] {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock waiting(mutex_);
                wake_.wait(waiting, [this] { return stopping_ || !tasks_.empty(); });
                if (stopping_) return;
                next = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Called with the lock released, so a long read does not block `post`.
            next();
        }
    });
}

PayloadReads::PayloadReads(OffMainRoute off_main, MainThreadRoute to_main)
    : off_main_(std::move(off_main)), to_main_(std::move(to_main)) {}

bool PayloadReads::submit(const void* view, std::uint64_t document, bool top_frame, std::string_view origin,
                          std::size_t size, Read read) {
    const bool big = size > kMainThreadPayload;
    // Most requests find nothing waiting at all, and are read and run as they come.
    if (!big && state_->waiting.empty()) {
        read()();
        return true;
    }
    Source source{view, document, top_frame, std::string(origin)};
    auto found = state_->waiting.find(source);
    // `run_ready` erases emptied lines, so a missing line means nothing from this source waits,
    // and a small request can pass other sources' big ones.
    if (!big && found == state_->waiting.end()) {
        read()();
        return true;
    }
    const std::size_t cost = std::max(size, kLeastWaitingCost);
    // With nothing waiting, a request of any size is taken. With 200 MiB waiting, another 100 MiB
    // is refused.
    if (state_->waiting_bytes > 0 && state_->waiting_bytes + cost > kMaxWaitingPayloads) return false;
    state_->waiting_bytes += cost;
    if (found == state_->waiting.end())
        found = state_->waiting.emplace(source, std::deque<std::shared_ptr<Entry>>{}).first;
    auto entry = std::make_shared<Entry>();
    entry->cost = cost;
    found->second.push_back(entry);
    if (!big) {
        entry->ready = true;
        entry->read = std::move(read);
        return true;
    }
    off_main_([weak = std::weak_ptr<State>(state_), entry, source = std::move(source), read = std::move(read),
               to_main = to_main_]() mutable {
        Then then = read();
        // Frees what the read captured before the result travels to the main thread.
        read = nullptr;
        to_main([weak = std::move(weak), entry = std::move(entry), source = std::move(source),
                 then = std::move(then)]() mutable {
            const auto state = weak.lock();
            if (!state) return;
            entry->then = std::move(then);
            entry->ready = true;
            run_ready(state, source);
        });
    });
    return true;
}

// Runs the requests at the head of `source`'s line that are ready, in order.
void PayloadReads::run_ready(const std::shared_ptr<State>& state, const Source& source) {
    for (;;) {
        // Looked up afresh each round, because what ran last may have changed the map through
        // `submit`.
        const auto found = state->waiting.find(source);
        if (found == state->waiting.end()) return;
        auto& line = found->second;
        if (!line.front()->ready) return;
        const std::shared_ptr<Entry> entry = std::move(line.front());
        line.pop_front();
        state->waiting_bytes -= entry->cost;
        if (line.empty()) state->waiting.erase(found);
        // Run after leaving the line: what runs may submit more from the same source.
        Then then = entry->then ? std::move(entry->then) : entry->read();
        then();
    }
}

}  // namespace cvn::bridge
