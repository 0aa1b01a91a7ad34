// Sends one WM_COPYDATA to a top-level window, as a second instance would, for the tests of the
// receiving side across processes:
//   cvn_copy_data_sender CLASS WINDOW KIND PAYLOAD_FILE [--unchecked]
// KIND in hexadecimal; the payload is the file's bytes. --unchecked sends what the bound would
// refuse, as a hostile peer may. Exit status: 10 + the receiver's answer when delivered, 2 when
// the window is not found, 3 when the payload is refused before sending, 4 when sending failed.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/windows/copy_data.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::fputs("usage: cvn_copy_data_sender CLASS WINDOW KIND PAYLOAD_FILE [--unchecked]\n", stderr);
        return 1;
    }
    const bool unchecked = argc > 5 && std::wstring(argv[5]) == L"--unchecked";
    const unsigned long long kind = std::wcstoull(argv[3], nullptr, 16);
    std::ifstream file(argv[4], std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string payload = bytes.str();

    HWND window = FindWindowW(argv[1], argv[2]);
    if (window == nullptr) return 2;
    COPYDATASTRUCT message{};
    if (unchecked) {
        message.dwData = static_cast<ULONG_PTR>(kind);
        message.cbData = static_cast<DWORD>(payload.size());
        message.lpData = const_cast<char*>(payload.data());
    } else {
        auto checked = cvn::backend::windows::copy_data_for(kind, payload);
        if (!checked) {
            std::fprintf(stderr, "%s\n", checked.error().message.c_str());
            return 3;
        }
        message.dwData = checked->kind;
        message.cbData = checked->size;
        message.lpData = const_cast<void*>(checked->data);
    }
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message), SMTO_NORMAL, 10000, &answer) ==
        0) {
        std::fprintf(stderr, "SendMessageTimeoutW failed, error %lu\n", GetLastError());
        return 4;
    }
    return 10 + static_cast<int>(answer);
}
