// Raises an event in a stand-in from outside the program under test: sends the stand-in's window
// (found by its title) the fields given, joined by NUL characters, as WM_COPYDATA 1.
//     standin_send.exe <window title> <field>...
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: standin_send <window title> <field>...\n", stderr);
        return 2;
    }
    HWND window = nullptr;
    for (int i = 0; i < 200 && window == nullptr; ++i) {
        window = FindWindowExA(HWND_MESSAGE, nullptr, argv[1], argv[1]);
        if (window == nullptr) Sleep(50);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "standin_send: no window %s\n", argv[1]);
        return 1;
    }
    std::string fields;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) fields += '\0';
        fields += argv[i];
    }
    COPYDATASTRUCT data{1, static_cast<DWORD>(fields.size()), fields.data()};
    return SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE ? 0 : 1;
}
