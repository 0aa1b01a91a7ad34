#include "backend/windows/shell_worker.h"

#include <windows.h>

#include <objbase.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "backend/windows/window_proc_guard.h"
#include "backend/windows/windows_system.h"

namespace cvn::backend::windows {
namespace {

struct ShellWorker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;  // guarded by mutex

    ShellWorker() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        name_this_thread("shell");
        // The shell's item and launch calls want an apartment; OLE1 DDE is never needed here.
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            guarded("a shell call", 0, [&] {
                job();
                return 0;
            });
        }
    }
};

}  // namespace

void run_on_shell_worker(std::function<void()> job) {
    // Never destroyed: the detached thread uses it until the process ends.
    static ShellWorker* worker = new ShellWorker();
    {
        const std::lock_guard lock(worker->mutex);
        worker->jobs.push_back(std::move(job));
    }
    worker->wake.notify_one();
}

}  // namespace cvn::backend::windows
