// The hand-off message in its WM_COPYDATA envelope: the bound on both sides, then real messages
// from a second process to a hand-off window of this one, as a later instance sends them.

#include "backend/windows/copy_data.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backend/windows/wide_text.h"
#include "shell/handoff_message.h"

namespace cvn::backend::windows {
namespace {

// One call of the hand-off handler, with the bytes copied, because the data of a WM_COPYDATA
// message is valid only while that message is handled.
struct Received {
    std::uint64_t kind = 0;
    std::string bytes;
    // Tells a null pointer from an empty payload, which both leave bytes empty.
    bool null_data = false;
};

// Both directions are tried at exactly kCopyDataMaxPayload bytes and at one byte more, where an
// off-by-one in either check would show.
TEST(CopyData, TheBoundHoldsOnBothSides) {
    const std::string at_bound(kCopyDataMaxPayload, 'x');
    const std::string over(kCopyDataMaxPayload + 1, 'x');
    auto fits = copy_data_for(shell::kHandoffDataNulSeparated, at_bound);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->kind, 0x0607u);
    EXPECT_EQ(fits->size, kCopyDataMaxPayload);
    // The same address, not equal contents: the envelope points into the caller's payload, which
    // therefore has to outlive it.
    EXPECT_EQ(fits->data, at_bound.data());
    auto refused = copy_data_for(shell::kHandoffDataNulSeparated, over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the hand-off message is too large");

    std::vector<Received> calls;
    // Answers 1 whatever it is given, so an answer of 0 below can only come from receive_copy_data
    // itself.
    const platform::HandoffHandler handler = [&](std::uint64_t kind, const char* data, std::size_t size) {
        calls.push_back({kind, data == nullptr ? std::string() : std::string(data, size), data == nullptr});
        return std::uint64_t{1};
    };
    EXPECT_EQ(receive_copy_data(handler, {.kind = 0x0607, .size = kCopyDataMaxPayload, .data = at_bound.data()}), 1u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, at_bound);
    EXPECT_EQ(receive_copy_data(handler, {.kind = 0x0607, .size = kCopyDataMaxPayload + 1, .data = over.data()}), 0u);
    EXPECT_EQ(calls.size(), 1u) << "a payload over the bound reached the handler";
    // A null pointer is no data, whatever size it claims.
    EXPECT_EQ(receive_copy_data(handler, {.kind = 0x0607, .size = 12, .data = nullptr}), 1u);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].null_data);
}

// A hand-off window of this process, answering as the first instance does: every message of a
// known kind is decoded, and every one within the bound is answered 1.
class HandoffWindow {
public:
    // The process id in the class name keeps test programs running side by side from sending to
    // each other's window.
    HandoffWindow() : class_name_(L"cvn-test-sic-" + std::to_wstring(GetCurrentProcessId())) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &HandoffWindow::procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = class_name_.c_str();
        RegisterClassExW(&window_class);
        // The last argument hands this object to WM_CREATE, where procedure stores it in the
        // window for later messages.
        window_ = CreateWindowExW(0x080800A0, class_name_.c_str(), kName, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
        SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(0x90000000));
    }
    ~HandoffWindow() {
        // The window goes first, since a class cannot be unregistered while a window of it exists.
        DestroyWindow(window_);
        UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    }
    // The window holds the address of this object, and the destructor destroys the window, so a
    // copy would leave one handle with two owners.
    HandoffWindow(const HandoffWindow&) = delete;
    HandoffWindow& operator=(const HandoffWindow&) = delete;

    bool exists() const { return window_ != nullptr; }

    // Runs the sender on `payload` while this thread serves the window; its exit status.
    int send_from_another_process(std::uint64_t kind, const std::string& payload, bool unchecked = false) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("cvn-copy-data-" + std::to_string(GetCurrentProcessId()) + ".bin");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the sender starts. Binary mode keeps line feeds and NULs in the payload as they
        // are.
        std::ofstream(file, std::ios::binary) << payload;
        std::wstring sender(MAX_PATH, L'\0');
        // The returned length leaves out the NUL, so the resize cuts the buffer down to the path
        // itself.
        sender.resize(GetModuleFileNameW(nullptr, sender.data(), MAX_PATH));
        // Keeps the folder with its last backslash: the sender program has to lie beside this test
        // program.
        sender = sender.substr(0, sender.find_last_of(L'\\') + 1) + L"cvn_copy_data_sender.exe";
        wchar_t kind_text[32];
        swprintf(kind_text, 32, L"%llx", static_cast<unsigned long long>(kind));
        // The quotes keep paths with blanks in one argument each; the class name, window name and
        // kind contain none.
        std::wstring command = L"\"" + sender + L"\" " + class_name_ + L" " + kName + L" " + kind_text + L" \"" +
                               file.wstring() + L"\"" + (unchecked ? L" --unchecked" : L"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, hence the modifiable buffer from
        // command.data().
        if (!CreateProcessW(sender.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ADD_FAILURE() << "the sender did not start, error " << GetLastError();
            return -1;
        }
        // A message sent from another process is delivered only while this thread looks for
        // messages, so a plain wait on the process would leave both sides waiting. WAIT_OBJECT_0 +
        // 1 means messages are waiting, and WAIT_OBJECT_0 that the sender has ended. After 30
        // seconds with neither, the loop ends too, and the status read below is then STILL_ACTIVE
        // (259), which no test expects.
        while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::filesystem::remove(file);
        return static_cast<int>(status);
    }

    // Grows in step with decoded, one entry in each per handler call, so the same index names the
    // same message and both are cleared together.
    std::vector<Received> received;
    std::vector<std::optional<shell::Handoff>> decoded;

private:
    static constexpr const wchar_t* kName = L"cvn-test-siw";

    // Static, because a window procedure gets no object; it finds its own through the window's
    // user data.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_CREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        // Null for messages that arrive before WM_CREATE, which then go to DefWindowProcW.
        auto* self = reinterpret_cast<HandoffWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self != nullptr) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            const platform::HandoffHandler handler = [self](std::uint64_t kind, const char* bytes, std::size_t size) {
                self->received.push_back(
                    {kind, bytes == nullptr ? std::string() : std::string(bytes, size), bytes == nullptr});
                self->decoded.push_back(shell::decode_handoff_payload(kind, bytes, size));
                return std::uint64_t{1};
            };
            // The handler runs only for data that receive_copy_data lets through. The result is
            // the reply to the sending process, which reports it in its exit status.
            return static_cast<LRESULT>(
                receive_copy_data(handler, {.kind = data->dwData, .size = data->cbData, .data = data->lpData}));
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    std::wstring class_name_;
    HWND window_ = nullptr;
};

// Keeps an answer of 0 (status 10) apart from a sender that failed before sending, such as status
// 3 below.
constexpr int kDelivered = 10;  // the sender's status: 10 + the answer

TEST(CopyDataAcrossProcesses, EveryKindArrivesIntact) {
    HandoffWindow window;
    ASSERT_TRUE(window.exists());
    // An empty argument and characters beyond ASCII, up to four UTF-8 bytes long, have to survive
    // the encoding.
    const std::vector<std::string> args = {R"(C:\Program Files\corvinelle mail\corvinelle-mail.exe)", "--x", "",
                                           "J\xC3\xB6rg \xF0\x9F\x93\xA7"};
    // A raw literal takes no escapes, so the two UTF-8 bytes stand in an ordinary literal of their
    // own.
    const std::string cwd = R"(C:\Users\J)"
                            "\xC3\xB6"
                            "rg";
    // The kind decides how a payload is read. Kind 0x0606 separates by bars and stops at the first
    // NUL: its length of 23 is given so that the string keeps the text after the NUL, yet decoding
    // yields only the directory C:\dir and the arguments prog and a.
    const struct {
        std::uint64_t kind;
        std::string payload;
        std::optional<shell::Handoff> decoded;
    } cases[] = {
        {0x0607, shell::encode_handoff_payload(cwd, args), shell::Handoff{args, cwd}},
        {0x0607, shell::encode_handoff_payload(cwd, {}), shell::Handoff{{}, cwd}},
        {0x0607, "", shell::Handoff{{}, ""}},
        {0x0606, std::string("C:\\dir|prog|a\0ignored|b", 23), shell::Handoff{{"prog", "a"}, "C:\\dir"}},
        {0x0608, "C:\\dir", std::nullopt},  // answered, not decoded
    };
    for (const auto& c : cases) {
        // The window serves all cases, so earlier messages are dropped to make index 0 the one
        // just sent.
        window.received.clear();
        window.decoded.clear();
        EXPECT_EQ(window.send_from_another_process(c.kind, c.payload), kDelivered + 1) << c.payload;
        // Stops the test here if nothing came, as the next lines read the first entry.
        ASSERT_EQ(window.received.size(), 1u) << c.payload;
        EXPECT_EQ(window.received[0].kind, c.kind);
        EXPECT_EQ(window.received[0].bytes, c.payload);
        EXPECT_EQ(window.decoded[0], c.decoded) << c.payload;
    }
}

TEST(CopyDataAcrossProcesses, TheLargestPayloadArrivesAndALargerOneIsRefusedWithoutHarm) {
    HandoffWindow window;
    ASSERT_TRUE(window.exists());
    std::string largest(kCopyDataMaxPayload, '\0');
    // The letters repeat every 26 bytes, so a lost or shifted byte changes the text, which one
    // repeated letter would hide except in its length.
    for (std::size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(window.send_from_another_process(0x0607, largest), kDelivered + 1);
    ASSERT_EQ(window.received.size(), 1u);
    // Compared inside EXPECT_TRUE, which keeps the whole payload out of a failure's output.
    EXPECT_TRUE(window.received[0].bytes == largest) << "the largest payload arrived changed";

    // A sender that keeps to the bound does not send it; one that does not is answered 0, unread.
    const std::string larger = largest + "z";
    EXPECT_EQ(window.send_from_another_process(0x0607, larger), 3);
    EXPECT_EQ(window.send_from_another_process(0x0607, larger, /*unchecked=*/true), kDelivered + 0);
    // Still only the first message: neither oversized attempt reached the handler.
    EXPECT_EQ(window.received.size(), 1u);

    // The window goes on receiving.
    EXPECT_EQ(window.send_from_another_process(0x0607, shell::encode_handoff_payload("C:\\", {})), kDelivered + 1);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.decoded[1], (shell::Handoff{{}, "C:\\"}));
}

}  // namespace
}  // namespace cvn::backend::windows
