#pragma once
// One thread for work that may block on the file system, so the main thread never waits on it.
// Tasks run in the order they were posted; the thread starts with the first one.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cvn::services {

class BlockingWorker {
public:
    BlockingWorker() = default;
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;
    ~BlockingWorker() { stop(); }

    // Safe from any thread. After `stop` the task is dropped.
    void post(std::function<void()> task);
    // Lets the running task finish, drops the ones still waiting and joins the thread.
    void stop();

private:
    void run(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
    std::jthread thread_;
};

}  // namespace cvn::services
