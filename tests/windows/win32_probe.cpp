// A test program beside corvinelle-mail.exe that drives the Windows backend's pieces from outside
// the application, one command per run:
//   listen <identifier>                 be the first instance; print each hand-off received, one JSON line
//   hold-lock <identifier>              take the instance mutex and nothing else, until ended
//   send <identifier> <kind> <size>     hand over <size> bytes of kind <kind> as they are (no bound on
//                                       this side) and print the first instance's answer
//   endpoint <identifier>               print the first instance's hand-off window as the system has it
//   main-window <title>                 print the main window of that title and its web view's host
//                                       window as the system has them
//   texts <title>                       print the class and text of each control of the top-level
//                                       window of that title (waits for it)
//   resize <title> <width> <height>     ask the main window of that title for that outer size, as
//                                       sizing does; print its client area's and outer size after
//   restart-taskbar                     take the program's tray icon off the notification area, then
//                                       tell every window the taskbar was made anew
//   missing-runtime-dialog [then-fatal] show the missing-runtime dialog and return once it is dismissed;
//                                       with then-fatal, the fatal dialog afterwards (which stays away)
//   fatal-dialog <message>              show the fatal dialog
//   open <url>                          hand <url> to the default handler; print the outcome
//   reveal <file uri>...                show the items selected in their folder; print the outcome

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backend/windows/instance_guard.h"
#include "backend/windows/message_loop.h"
#include "backend/windows/shell_launcher.h"
#include "backend/windows/task_dialogs.h"
#include "backend/windows/wide_text.h"
#include "shell/handoff_message.h"
#include "shell/single_instance_names.h"

namespace {

using namespace cvn::backend::windows;

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int listen(const std::string& identifier) {
    auto loop = MessageLoop::create();
    if (!loop) return 2;
    const auto names = cvn::shell::single_instance_names(identifier);
    auto system = make_instance_guard();
    auto claim = system->claim_lock(names.lock);
    if (!claim || claim->state != cvn::platform::LockState::claimed) {
        print_line("not first");
        return 3;
    }
    auto endpoint = system->open_endpoint(names.endpoint_class, names.endpoint,
                                          [](std::uint64_t kind, const char* data, std::size_t size) -> std::uint64_t {
                                              auto handoff = cvn::shell::decode_handoff_payload(kind, data, size);
                                              std::string line = "{\"kind\": " + std::to_string(kind);
                                              if (handoff) {
                                                  line += ", \"cwd\": " + json_string(handoff->cwd) + ", \"args\": [";
                                                  for (std::size_t i = 0; i < handoff->args.size(); ++i) {
                                                      if (i > 0) line += ", ";
                                                      line += json_string(handoff->args[i]);
                                                  }
                                                  line += "]";
                                              }
                                              print_line(line + "}");
                                              return 1;
                                          });
    if (!endpoint) return 4;
    print_line("listening");
    return (*loop)->run([] {});
}

int hold_lock(const std::string& identifier) {
    auto system = make_instance_guard();
    auto claim = system->claim_lock(cvn::shell::single_instance_names(identifier).lock);
    if (!claim || claim->state != cvn::platform::LockState::claimed) return 3;
    print_line("holding");
    Sleep(INFINITE);
    return 0;
}

int send(const std::string& identifier, std::uint64_t kind, std::size_t size) {
    const auto names = cvn::shell::single_instance_names(identifier);
    HWND window = FindWindowW(to_wide(names.endpoint_class).c_str(), to_wide(names.endpoint).c_str());
    if (window == nullptr) {
        print_line("no endpoint");
        return 3;
    }
    // A working directory of `size` bytes: "a" then "b"s, and a last "z", so that a cut shows.
    std::string payload(size, 'b');
    if (size > 0) payload.front() = 'a';
    if (size > 1) payload.back() = 'z';
    COPYDATASTRUCT data{};
    data.dwData = static_cast<ULONG_PTR>(kind);
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.data();
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &answer);
    print_line(sent == 0 ? "failed " + std::to_string(GetLastError()) : "answer " + std::to_string(answer));
    return 0;
}

int endpoint(const std::string& identifier) {
    const auto names = cvn::shell::single_instance_names(identifier);
    HWND window = FindWindowW(to_wide(names.endpoint_class).c_str(), to_wide(names.endpoint).c_str());
    if (window == nullptr) {
        print_line("no endpoint");
        return 3;
    }
    const auto number = [](auto value) { return std::to_string(static_cast<unsigned long long>(value)); };
    print_line("{\"style\": " + number(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE))) +
               ", \"ex_style\": " + number(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE))) +
               ", \"top_level\": " + (GetAncestor(window, GA_PARENT) == GetDesktopWindow() ? "true" : "false") +
               ", \"owner\": " + (GetWindow(window, GW_OWNER) != nullptr ? "true" : "false") + "}");
    return 0;
}

int main_window(const std::string& title) {
    HWND window = FindWindowW(L"corvinelle-mail", to_wide(title).c_str());
    if (window == nullptr) {
        print_line("no window");
        return 3;
    }
    HWND host = FindWindowExW(window, nullptr, L"corvinelle-mail-web-view-host", nullptr);
    RECT client{};
    GetClientRect(window, &client);
    RECT host_rect{};
    if (host != nullptr) GetClientRect(host, &host_rect);
    const auto number = [](auto value) { return std::to_string(static_cast<long long>(value)); };
    print_line(
        "{\"style\": " + number(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE))) +
        ", \"iconic\": " + (IsIconic(window) ? "true" : "false") + ", \"client\": [" + number(client.right) + ", " +
        number(client.bottom) + "]" + ", \"host\": " + (host != nullptr ? "true" : "false") +
        ", \"host_style\": " + number(host != nullptr ? static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE)) : 0) +
        ", \"host_class_style\": " + number(host != nullptr ? GetClassLongPtrW(host, GCL_STYLE) : 0) +
        ", \"host_client\": [" + number(host_rect.right) + ", " + number(host_rect.bottom) + "]}");
    return 0;
}

BOOL CALLBACK print_control(HWND control, LPARAM /*unused*/) {
    wchar_t class_name[256] = {};
    GetClassNameW(control, class_name, 256);
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    RECT rect{};
    GetWindowRect(control, &rect);
    print_line("{\"class\": " + json_string(from_wide(class_name)) + ", \"text\": " + json_string(from_wide(text)) +
               ", \"rect\": [" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
               std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + "]}");
    return TRUE;
}

int texts(const std::string& title) {
    const std::wstring wide = to_wide(title);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (HWND window = FindWindowW(nullptr, wide.c_str()); window != nullptr) {
            Sleep(500);  // the dialog fills itself after it appears
            EnumChildWindows(window, print_control, 0);
            return 0;
        }
        Sleep(100);
    }
    print_line("no window");
    return 3;
}

int resize(const std::string& title, int width, int height) {
    HWND window = FindWindowW(L"corvinelle-mail", to_wide(title).c_str());
    if (window == nullptr) {
        print_line("no window");
        return 3;
    }
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    RECT outer{};
    GetWindowRect(window, &outer);
    print_line(std::to_string(client.right) + " " + std::to_string(client.bottom) + " " +
               std::to_string(outer.right - outer.left) + " " + std::to_string(outer.bottom - outer.top));
    return 0;
}

// What a taskbar that restarted looks like to a program: its icon is gone, and the message comes.
int restart_taskbar() {
    HWND tray = FindWindowW(L"corvinelle-mail-tray", nullptr);
    if (tray == nullptr) {
        print_line("no tray window");
        return 3;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray;
    data.uID = 1;
    const bool removed = Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    print_line(removed ? "restarted" : "not removed");
    return removed ? 0 : 1;
}

template <class Start>
int run_shell_call(Start start) {
    auto loop = MessageLoop::create();
    if (!loop) return 2;
    int status = 0;
    (*loop)->run([&] { start(**loop, status); });
    return status;
}

int open(std::string url) {
    ShellLauncher launcher;
    return run_shell_call([&](cvn::platform::EventLoop& loop, int& status) {
        launcher.open_default(std::move(url), [&loop, &status](cvn::Result<void> done) {
            print_line(done ? std::string("opened") : "failed: " + done.error().message);
            status = done ? 0 : 1;
            loop.request_exit(status);
        });
    });
}

int reveal(std::vector<std::string> uris) {
    ShellFileManager files;
    return run_shell_call([&](cvn::platform::EventLoop& loop, int& status) {
        files.show_items(std::move(uris), [&loop, &status](cvn::platform::ShowItemsOutcome outcome) {
            print_line(outcome == cvn::platform::ShowItemsOutcome::requested ? "requested" : "failed");
            status = outcome == cvn::platform::ShowItemsOutcome::requested ? 0 : 1;
            loop.request_exit(status);
        });
    });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(from_wide(argv[i]));
    if (args.size() == 2 && args[0] == "listen") return listen(args[1]);
    if (args.size() == 2 && args[0] == "hold-lock") return hold_lock(args[1]);
    if (args.size() == 4 && args[0] == "send") {
        return send(args[1], std::stoull(args[2], nullptr, 0), std::stoull(args[3]));
    }
    if (args.size() == 2 && args[0] == "texts") return texts(args[1]);
    if (args.size() == 2 && args[0] == "endpoint") return endpoint(args[1]);
    if (args.size() == 2 && args[0] == "main-window") return main_window(args[1]);
    if (args.size() == 1 && args[0] == "restart-taskbar") return restart_taskbar();
    if (args.size() == 4 && args[0] == "resize") return resize(args[1], std::stoi(args[2]), std::stoi(args[3]));
    if (!args.empty() && args[0] == "missing-runtime-dialog") {
        if (!MessageLoop::create()) return 2;
        show_missing_runtime_dialog();
        if (args.size() == 2 && args[1] == "then-fatal") {
            show_fatal_dialog("the web view could not be made");
            print_line("fatal dialog returned");
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "fatal-dialog") {
        if (!MessageLoop::create()) return 2;
        show_fatal_dialog(args[1]);
        return 0;
    }
    if (args.size() == 2 && args[0] == "open") return open(args[1]);
    if (args.size() >= 2 && args[0] == "reveal") return reveal({args.begin() + 1, args.end()});
    std::fprintf(stderr, "usage: see the top of win32_probe.cpp\n");
    return 64;
}
