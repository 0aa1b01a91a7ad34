/*
 * Lets one process hold the place of first instance and later ones hand data to it. claim_lock
 * decides by a named mutex who is first. open_endpoint makes a window whose procedure passes
 * WM_COPYDATA to a handler, and another process finds that window by class and name with
 * find_endpoint and sends through the peer it gets. The window holds a bare pointer to the
 * HandoffRecord that its HandoffWindow owns, so the window has to be destroyed before the record.
 */
#include "backend/windows/instance_guard.h"

#include <windows.h>

#include <string>
#include <utility>

#include "backend/windows/command_line.h"
#include "backend/windows/copy_data.h"
#include "backend/windows/wide_text.h"
#include "backend/windows/window_proc_guard.h"

namespace cvn::backend::windows {
namespace {

// A mismatch with the system's own values stops the build here, before a class or window could be
// made with wrong ones.
static_assert(sizeof(WNDCLASSEXW) == kHandoffClassSize);
static_assert(kHandoffWindowExStyle == (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW));
static_assert(kHandoffWindowStyle == (WS_POPUP | WS_VISIBLE));

// Held by the first instance; the system drops it with the process however that ends.
class MutexLock final : public platform::InstanceLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
    ~MutexLock() override {
        if (mutex_ == nullptr) return;
        // Only the thread that owns a mutex can release it, so the lock should be destroyed on the
        // thread that claimed it.
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }

private:
    HANDLE mutex_;  // null when the mutex could not be made: this instance runs as the first anyway
};

// What the hand-off window's procedure reaches through its user data.
struct HandoffRecord {
    platform::HandoffHandler handler;
};

LRESULT CALLBACK handoff_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            // The create parameter is the record pointer open_endpoint gave to CreateWindowExW.
            // Messages that arrive before this one go to the default procedure and do not need it.
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        case WM_DESTROY:
            // A message that still comes during teardown then finds null and not a record about to
            // be freed.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return 0;
        case WM_COPYDATA: {
            const auto* record = reinterpret_cast<const HandoffRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto* message_data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (record == nullptr || message_data == nullptr) return 1;
            // Points into memory that is valid only while this message is handled; what must last
            // has to be copied.
            const CopyData received{message_data->dwData, message_data->cbData, message_data->lpData};
            return guarded("the hand-off", LRESULT{1},
                           [&] { return static_cast<LRESULT>(receive_copy_data(record->handler, received)); });
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

class HandoffWindow final : public platform::HandoffEndpoint {
public:
    explicit HandoffWindow(std::unique_ptr<HandoffRecord> record) : record_(std::move(record)) {}
    ~HandoffWindow() override {
        // Runs before the members are destroyed, so WM_DESTROY clears the pointer while the record
        // still exists. A window can be destroyed only by the thread that made it.
        if (window_ != nullptr) DestroyWindow(window_);
    }
    HWND window_ = nullptr;

private:
    std::unique_ptr<HandoffRecord> record_;  // after window_ is gone, nothing reads it
};

class HandoffWindowPeer final : public platform::HandoffPeer {
public:
    explicit HandoffWindowPeer(HWND window) : window_(window) {}

    // Windows restricts who may come to the front; this passes the right on, which works only
    // while this process has it. A process of 0 means the window is gone.
    void allow_foreground() override {
        DWORD process = 0;
        GetWindowThreadProcessId(window_, &process);
        if (process != 0) AllowSetForegroundWindow(process);
    }

    // The answer is not read back (no result pointer): a delivered message counts as answered 1.
    Result<std::uint64_t> send(std::uint64_t kind, std::string_view payload,
                               std::chrono::milliseconds timeout) override {
        auto message = copy_data_for(kind, payload);
        if (!message) return std::unexpected(message.error());
        COPYDATASTRUCT data{};
        data.dwData = message->kind;
        data.cbData = message->size;
        data.lpData = const_cast<void*>(message->data);
        // Blocks until the other process has handled the message or the timeout ends, so the
        // payload need live no longer than this call.
        const LRESULT sent = SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                                 static_cast<UINT>(timeout.count()), nullptr);
        // Zero stands for a timeout as well as for a window that no longer exists.
        if (sent == 0) return fail("the first instance did not take the hand-off", static_cast<int>(GetLastError()));
        return 1;
    }

private:
    HWND window_;
};

class InstanceGuard final : public platform::SingleInstanceSystem {
public:
    Result<platform::LockClaim> claim_lock(std::string_view name) override {
        // Initial owner, no "Global\" or "Local\" prefix: the logon session's namespace.
        HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(name).c_str());
        // CreateMutexW returns a usable handle even when the mutex exists already; only this code
        // tells the two apart.
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            // An open handle here would keep the mutex alive after the first instance ended, and
            // the next start would wrongly find it held.
            if (mutex != nullptr) CloseHandle(mutex);
            return platform::LockClaim{.state = platform::LockState::held_elsewhere, .lock = nullptr};
        }
        // Any other failure leaves this instance the first one, with no mutex.
        return platform::LockClaim{.state = platform::LockState::claimed, .lock = std::make_unique<MutexLock>(mutex)};
    }

    // The calling thread must go on to pump messages, as the window's procedure runs on it.
    Result<std::unique_ptr<platform::HandoffEndpoint>> open_endpoint(std::string_view class_name, std::string_view name,
                                                                     platform::HandoffHandler handler) override {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        const std::wstring wide_class = to_wide(class_name);
        WNDCLASSEXW window_class{};
        window_class.cbSize = kHandoffClassSize;
        window_class.style = 0;
        window_class.lpfnWndProc = handoff_window_proc;
        window_class.hInstance = instance;
        window_class.lpszClassName = wide_class.c_str();
        (void)RegisterClassExW(&window_class);  // a class left from before serves as well

        auto record = std::make_unique<HandoffRecord>(HandoffRecord{std::move(handler)});
        // Stays valid through the move below, which changes the owner and not the record's
        // address.
        HandoffRecord* raw = record.get();
        auto endpoint = std::make_unique<HandoffWindow>(std::move(record));
        // WM_CREATE is handled inside this call, so the record must exist by now. With no parent
        // it is a top-level window, which FindWindowW can find.
        endpoint->window_ = CreateWindowExW(kHandoffWindowExStyle, wide_class.c_str(), to_wide(name).c_str(), 0, 0, 0,
                                            0, 0, nullptr, nullptr, instance, raw);
        if (endpoint->window_ == nullptr) {
            return fail("the hand-off window could not be made", static_cast<int>(GetLastError()));
        }
        SetWindowLongPtrW(endpoint->window_, GWL_STYLE, static_cast<LONG_PTR>(kHandoffWindowStyle));
        return std::unique_ptr<platform::HandoffEndpoint>(std::move(endpoint));
    }

    std::unique_ptr<platform::HandoffPeer> find_endpoint(std::string_view class_name, std::string_view name) override {
        // The window may vanish after this lookup; a later send then fails and reports it.
        HWND window = FindWindowW(to_wide(class_name).c_str(), to_wide(name).c_str());
        if (window == nullptr) return nullptr;
        return std::make_unique<HandoffWindowPeer>(window);
    }

    void sleep_for(std::chrono::milliseconds duration) override { Sleep(static_cast<DWORD>(duration.count())); }

    std::vector<std::string> command_line() override {
        std::vector<std::string> args;
        for (const std::wstring& arg : split_command_line(GetCommandLineW())) args.push_back(from_wide(arg));
        return args;
    }

    std::string working_directory() override {
        std::wstring folder(MAX_PATH, L'\0');
        // Loops because the folder can change between two calls. For a path of 300 units the first
        // call has room for 260 and answers 301; the second answers 300, which is below 301 and
        // ends the loop.
        for (;;) {
            const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
            if (length == 0) return {};
            if (length < folder.size()) {
                folder.resize(length);
                return from_wide(folder);
            }
            folder.resize(length);  // the size it needs, terminator included
        }
    }
};

}  // namespace

std::unique_ptr<platform::SingleInstanceSystem> make_instance_guard() { return std::make_unique<InstanceGuard>(); }

}  // namespace cvn::backend::windows
