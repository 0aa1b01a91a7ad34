#include "backend/windows/message_loop.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "backend/windows/main_window.h"

namespace cvn::backend::windows {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"corvinelle-mail-tasks";
constexpr UINT kRunTasks = WM_APP + 1;

// The process's first thread, which runs static initialisation and main().
std::atomic<DWORD> main_thread_id{GetCurrentThreadId()};
std::atomic<HWND> task_window{nullptr};

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;  // guarded by queue_mutex
bool wake_posted = false;                 // guarded by queue_mutex: one wake-up in the system's queue at most

void run_one(std::function<void()>& task) {
    // Nothing thrown by a task reaches the system's dispatcher.
    try {
        task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "a task on the main thread failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "a task on the main thread failed\n");
    }
}

// Runs what was queued before this turn; tasks queued meanwhile wait for the next wake-up, so a task
// that queues another never starves the rest of the loop.
void run_queued() {
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(queue_mutex);
        batch.swap(queue);
        wake_posted = false;
    }
    for (auto& task : batch) run_one(task);
}

// Tasks waiting for their time, by timer id. Main thread only.
std::map<UINT_PTR, std::function<void()>>& timed_tasks() {
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}
UINT_PTR next_timer = 1;

LRESULT CALLBACK task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTasks) {
        run_queued();
        return 0;
    }
    if (message == WM_TIMER) {
        KillTimer(window, wparam);
        auto& tasks = timed_tasks();
        if (auto found = tasks.find(wparam); found != tasks.end()) {
            std::function<void()> task = std::move(found->second);
            tasks.erase(found);
            run_one(task);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void enqueue(std::function<void()> task) {
    bool wake = false;
    {
        const std::lock_guard lock(queue_mutex);
        queue.push_back(std::move(task));
        if (!wake_posted) wake = wake_posted = true;
    }
    if (wake) {
        if (HWND window = task_window.load(); window != nullptr) PostMessageW(window, kRunTasks, 0, 0);
    }
}

}  // namespace

bool on_main_thread() { return GetCurrentThreadId() == main_thread_id.load(); }

void post_to_main(std::function<void()> task) {
    if (on_main_thread()) {
        run_one(task);
        return;
    }
    enqueue(std::move(task));
}

void post_to_main_later(std::function<void()> task) { enqueue(std::move(task)); }

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
    HWND window = task_window.load();
    if (window == nullptr) {
        enqueue(std::move(task));  // before the loop: it runs when the loop starts
        return;
    }
    const UINT_PTR id = next_timer++;
    const auto milliseconds =
        static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, 0x7FFFFFFF));
    if (SetTimer(window, id, milliseconds, nullptr) == 0) {
        // Without a timer it still runs, sooner.
        enqueue(std::move(task));
        return;
    }
    timed_tasks().emplace(id, std::move(task));
}

Result<std::unique_ptr<platform::EventLoop>> MessageLoop::create() {
    main_thread_id.store(GetCurrentThreadId());
    // The web view and the shell's item calls want a single-threaded apartment on this thread.
    if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
        return fail("COM could not be started on the main thread", static_cast<int>(hr));
    }
    // Sizes are physical pixels everywhere: the window scales itself for each monitor.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = task_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTaskWindowClass;
    RegisterClassExW(&window_class);
    // Message-only: never shown, never enumerated, only posted to.
    HWND window = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
    if (window == nullptr)
        return fail("the main thread's task window could not be made", static_cast<int>(GetLastError()));
    task_window.store(window);
    // Tasks queued before the window existed.
    {
        const std::lock_guard lock(queue_mutex);
        if (!queue.empty()) {
            wake_posted = true;
            PostMessageW(window, kRunTasks, 0, 0);
        }
    }
    return std::unique_ptr<platform::EventLoop>(new MessageLoop());
}

int MessageLoop::run(std::function<void()> on_ready) {
    running_ = true;
    post_to_main_later(std::move(on_ready));
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) break;  // WM_QUIT
        if (got == -1) {
            std::fprintf(stderr, "the message loop failed: error %lu\n", GetLastError());
            exit_code_ = 1;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    running_ = false;
    return exit_code_;
}

bool MessageLoop::request_exit(int code) {
    if (!running_) return false;
    exit_code_ = code;
    // WM_QUIT goes to the calling thread's queue: ask from the main thread.
    post_to_main([] { PostQuitMessage(0); });
    return true;
}

Result<std::unique_ptr<platform::Window>> MessageLoop::create_window(const config::Config& config,
                                                                     const config::WindowConfig& window,
                                                                     platform::WebViewSetup setup,
                                                                     platform::WindowEventHandler on_event) {
    return MainWindow::create(config, window, std::move(setup), std::move(on_event));
}

}  // namespace cvn::backend::windows
