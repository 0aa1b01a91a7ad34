/*
 * Runs posted tasks one at a time on a thread that the first post starts. One mutex guards the
 * queue, the stopped flag and the thread handle.
 */
#include "services/worker/blocking_worker.h"

#include <utility>

namespace cvn::services {

void BlockingWorker::post(std::function<void()> task) {
    const std::scoped_lock lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    }
    wake_.notify_one();
}

void BlockingWorker::stop() {
    // The handle is moved out under the lock but joined outside it: `run` needs the mutex to leave
    // its wait, so joining with it held would deadlock.
    std::jthread thread;
    {
        const std::scoped_lock lock(mutex_);
        stopped_ = true;
        tasks_.clear();
        thread = std::move(thread_);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

void BlockingWorker::run(const std::stop_token& stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // False only when stop is requested and the queue is empty.
            if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace cvn::services
