/*
 * Runs work on named threads, fills buffers with random bytes and reads the executable's icon into
 * pixels. A thread's name is kept in a thread_local string and also given to the system where it
 * can take one; run_on_thread passes the name to the new thread, which sets it before the work
 * starts. Failures come back as Error values, with the system's code where one is at hand.
 */
#include "backend/windows/windows_system.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "backend/windows/main_window.h"
#include "backend/windows/message_loop.h"
#include "backend/windows/wide_text.h"
#include "config/icon_pixels.h"

namespace cvn::backend::windows {
namespace {

thread_local std::string thread_name;

// Lives on the stack of run_on_thread, which waits for the thread to end, so the work is pointed
// to and not copied.
struct ThreadJob {
    std::string name;
    const std::function<void()>* work;
};

DWORD WINAPI thread_main(void* argument) {
    auto* job = static_cast<ThreadJob*>(argument);
    name_this_thread(job->name);
    (*job->work)();
    return 0;
}

std::unexpected<Error> last_error(const char* what) {
    // Read before the message is built, since a later system call may replace the code.
    const DWORD code = GetLastError();
    return fail(std::string(what) + " (error " + std::to_string(code) + ")", static_cast<int>(code));
}

// Width × height × 4 bytes of a bitmap, rows from the top; fewer rows than asked is a failure.
Result<std::vector<std::uint8_t>> bitmap_bits(HDC context, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the rows from the top down. Rows of 32-bit pixels need no
    // padding, so 32 × 32 takes exactly 4096 bytes.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const int rows = GetDIBits(context, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
    if (rows < height) return fail("the icon's bitmap could not be read");
    return bits;
}

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction process_prng() {
    // Looked up once, on first use; null when the library or the function is absent, which sends
    // fill_random to the older call. The module is never freed, so the pointer stays valid.
    static const ProcessPrngFunction function = [] {
        HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return module == nullptr ? nullptr
                                 : reinterpret_cast<ProcessPrngFunction>(
                                       reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
    }();
    return function;
}

}  // namespace

void name_this_thread(std::string_view name) {
    thread_name = std::string(name);
    // Windows 10 1607 and later; looked up, since older headers do not declare it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description != nullptr) set_description(GetCurrentThread(), to_wide(name).c_str());
}

Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work) {
    ThreadJob job{std::string(name), &work};
    // With this flag the stack size is the address space reserved; without it, it would be the
    // size committed at the start.
    HANDLE thread = CreateThread(nullptr, stack_size, thread_main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return last_error("the thread could not be started");
    // Keeps `job` and `work` alive for as long as the thread uses them. The caller is blocked
    // meanwhile, so work that waits for the calling thread would never end.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

std::string current_thread_name() {
    // The main thread answers "main" whatever name was stored for it.
    if (on_main_thread()) return "main";
    return thread_name.empty() ? "<unnamed>" : thread_name;
}

Result<void> fill_random(std::span<std::uint8_t> out) {
    // An empty span counts as filled, without asking the system.
    if (out.empty()) return {};
    if (ProcessPrngFunction prng = process_prng(); prng != nullptr) {
        if (prng(out.data(), out.size())) return {};
        return fail("the system's random generator failed");
    }
    // Systems before ProcessPrng: the same generator behind the older call.
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) return fail("the system's random generator failed", static_cast<int>(status));
    return {};
}

Result<platform::RgbaImage> load_application_icon(int size) {
    HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr) return last_error("the program's module handle is not there");
    auto* icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon == nullptr) return last_error("the application icon could not be loaded");
    // GetIconInfo hands over copies of both bitmaps, which are ours to delete, as is the icon,
    // loaded without LR_SHARED.
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) {
        // Taken before DestroyIcon, which could change the last error code.
        auto error = last_error("the application icon could not be read");
        DestroyIcon(icon);
        return error;
    }
    // Remains the answer when the icon has no colour bitmap; otherwise the pixels or the read
    // error replace it.
    Result<platform::RgbaImage> image = fail("monochrome icons are not supported");
    if (parts.hbmColor != nullptr) {
        HDC screen = GetDC(nullptr);
        HDC context = CreateCompatibleDC(screen);
        auto color = bitmap_bits(context, parts.hbmColor, size, size);
        if (color) {
            // The mask is read only for an image without any alpha, which takes its transparency from it.
            bool has_alpha = false;
            // Index 3 is the alpha byte of the first BGRA pixel; the scan stops at the first one
            // that is not 0.
            for (std::size_t i = 3; i < color->size() && !has_alpha; i += 4) has_alpha = (*color)[i] != 0;
            std::vector<std::uint8_t> mask;
            if (!has_alpha) {
                // A mask that cannot be read is left empty, and the conversion still runs.
                if (auto read = bitmap_bits(context, parts.hbmMask, size, size)) mask = std::move(*read);
            }
            image = config::rgba_from_bgra(size, size, *color, mask);
        } else {
            image = std::unexpected(color.error());
        }
        DeleteDC(context);
        ReleaseDC(nullptr, screen);
    }
    if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
    if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
    return image;
}

}  // namespace cvn::backend::windows
