/*
 * Puts an icon with a popup menu into the notification area and reports what the person does with
 * it. Each icon has a hidden window: the shell posts its callback message there, window_proc finds
 * the object through the window's user data, and tray_callback decides between reporting an event
 * and opening the menu. create must succeed before the icon is used, and the destructor takes
 * apart whatever create had made. icon_from_rgba turns the image's pixels into the handle the
 * shell wants.
 */
#include "backend/windows/tray_icons.h"

#include <shellapi.h>
#include <windowsx.h>

#include <charconv>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "backend/windows/message_loop.h"
#include "backend/windows/tray_callback.h"
#include "backend/windows/wide_text.h"
#include "backend/windows/window_proc_guard.h"

namespace cvn::backend::windows {
namespace {

constexpr wchar_t kTrayWindowClass[] = L"corvinelle-mail-tray";
// Messages from WM_APP up are left to programs, so this cannot be mistaken for one of the
// system's.
constexpr UINT kTrayCallback = WM_APP + 2;

// The "<pid>-<n>" id's counter, which the icon is registered under.
UINT icon_number(std::string_view id) {
    // For "4711-3" the last dash is at 4 and the number read is 3. Without a dash, or without a
    // readable number after it, from_chars leaves the 1 in place.
    const std::size_t dash = id.rfind('-');
    UINT number = 1;
    if (dash != std::string_view::npos) {
        std::from_chars(id.data() + dash + 1, id.data() + id.size(), number);
    }
    return number;
}

// Its window's user data holds this object's address, so it must stay where it was made until the
// destructor has cleared that pointer.
class NotificationAreaIcon final : public platform::TrayIcon {
public:
    explicit NotificationAreaIcon(platform::TrayIconDescription description)
        : description_(std::move(description)), taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

    ~NotificationAreaIcon() override {
        // Off the desktop first, so that no callback arrives for what goes next.
        if (window_ != nullptr) {
            NOTIFYICONDATAW data = icon_data();
            Shell_NotifyIconW(NIM_DELETE, &data);
            // DestroyWindow sends messages before it returns; with the pointer cleared,
            // window_proc gives them to the default procedure instead of an object that is being
            // destroyed.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        if (menu_ != nullptr) DestroyMenu(menu_);
        if (icon_ != nullptr) DestroyIcon(icon_);
    }

    // Makes the window, the menu and the image, then adds the icon. An early return leaves the
    // handles made so far in their members for the destructor.
    Result<void> create() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = instance;
        window_class.lpszClassName = kTrayWindowClass;
        // The result is not looked at: for a second icon the class exists already and registering
        // fails, yet the window can be made. A class that is really absent shows as a null window
        // below.
        RegisterClassExW(&window_class);
        // A hidden top-level window, not a message-only one: the menu needs an owner that can be
        // the foreground window, and the taskbar's re-creation is broadcast to top-level windows.
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
        if (window_ == nullptr) return fail("the tray's window could not be made", static_cast<int>(GetLastError()));
        // Messages sent during CreateWindowExW come before this and find a null pointer, which
        // window_proc allows for.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

        menu_ = CreatePopupMenu();
        if (menu_ == nullptr) return fail("the tray menu could not be made", static_cast<int>(GetLastError()));
        for (std::size_t i = 0; i < description_.menu.items.size(); ++i) {
            const platform::TrayMenuItem& item = description_.menu.items[i];
            const auto flags = static_cast<UINT>(MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED));
            // Item ids are the index plus one, because TrackPopupMenu returns 0 when nothing was
            // chosen.
            if (!AppendMenuW(menu_, flags, i + 1, to_wide(item.label).c_str())) {
                return fail("the tray menu's item " + item.id + " could not be made", static_cast<int>(GetLastError()));
            }
        }
        icon_ = icon_from_rgba(description_.icon);
        if (icon_ == nullptr) return fail("the tray icon's image could not be made", static_cast<int>(GetLastError()));
        // A desktop without a notification area yet still gets the icon once its taskbar comes.
        add();
        return {};
    }

    std::string_view id() const override { return description_.id; }
    bool shown() const override { return added_; }

private:
    // The shell knows an icon by window and number together, so adding, changing and deleting must
    // all start from this same pair.
    NOTIFYICONDATAW icon_data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = icon_number(description_.id);
        return data;
    }

    void add() {
        NOTIFYICONDATAW data = icon_data();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = kTrayCallback;
        data.hIcon = icon_;
        const std::wstring tip = to_wide(description_.tooltip);
        // One character less than the array holds is copied; the zeroed structure supplies the
        // terminator, and a longer tooltip is cut.
        wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
        added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        // A taskbar that still shows it (the message came without a restart) takes it as a change.
        if (!added_) added_ = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
        if (!added_) return;
        // Must follow each add, as a new taskbar starts with the old message layout, in which
        // wParam carries the icon's number and not the pointer's position.
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<NotificationAreaIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        if (message == kTrayCallback) {
            guarded("the tray icon's event", 0, [&] {
                // The macros keep the sign, so a screen to the left of the main one works: a low
                // word of 0xFF9C becomes x = -100.
                self->on_callback(LOWORD(lparam), GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
                return 0;
            });
            return 0;
        }
        // A failed registration gives 0, which is also WM_NULL, the very message open_menu posts;
        // hence the second test.
        if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
            // A new taskbar (explorer restarted) knows no icons: add ours again.
            self->add();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void on_callback(unsigned message, int x, int y) {
        const TrayCallback callback = tray_callback(message, description_.menu_on_left_click, x, y);
        if (callback.event && description_.on_tray_event) description_.on_tray_event(*callback.event);
        if (callback.open_menu) open_menu(x, y);
    }

    // The menu's bottom-left corner at the pointer; the chosen item, if any, is reported after the
    // menu has closed.
    void open_menu(int x, int y) {
        // Without this the menu does not close when the person clicks elsewhere.
        SetForegroundWindow(window_);
        // Blocks in the menu's own message loop until it closes. TPM_RETURNCMD makes the choice
        // the return value, and TPM_NONOTIFY keeps the menu from sending messages to the window.
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x,
                           y, 0, window_, nullptr));
        // An empty message after the menu makes the system finish the switch to this window;
        // without it the next menu may vanish as soon as it opens.
        PostMessageW(window_, WM_NULL, 0, 0);
        // With three items the valid choices are 1 to 3, and 3 means items[2].
        if (chosen == 0 || chosen > description_.menu.items.size()) return;
        if (description_.on_menu_event) description_.on_menu_event({description_.menu.items[chosen - 1].id});
    }

    platform::TrayIconDescription description_;
    UINT taskbar_created_ = 0;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HICON icon_ = nullptr;
    bool added_ = false;
};

}  // namespace

HICON icon_from_rgba(const platform::RgbaImage& image) {
    // Four bytes a pixel with no padding: a 16 by 16 image must have exactly 1024 bytes, or the
    // loop below would not fit the bitmap.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // rows top to bottom, as the image has them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color =
        CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (color == nullptr) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    // The masks above put blue in the lowest byte, so red and blue change places: 10, 20, 30, 255
    // becomes 30, 20, 10, 255. Rows of 32-bit pixels need no padding, so one loop covers the whole
    // bitmap.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        out[i] = image.pixels[i + 2];
        out[i + 1] = image.pixels[i + 1];
        out[i + 2] = image.pixels[i];
        out[i + 3] = image.pixels[i + 3];
    }
    // The alpha channel decides; the mask is only there because the call wants one.
    const std::vector<std::uint8_t> mask_bits(
        static_cast<std::size_t>((image.width + 15) / 16 * 2) * static_cast<std::size_t>(image.height), 0);
    // Rows of the one-bit mask are padded to 16 bits: a width of 20 takes (20 + 15) / 16 * 2 = 4
    // bytes.
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, mask_bits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not the icon was
    // made.
    DeleteObject(color);
    if (mask != nullptr) DeleteObject(mask);
    return icon;
}

Result<std::unique_ptr<platform::TrayIcon>> NotificationAreaFacility::create_tray_icon(
    platform::TrayIconDescription description) {
    auto icon = std::make_unique<NotificationAreaIcon>(std::move(description));
    if (auto created = icon->create(); !created) return std::unexpected(created.error());
    return std::unique_ptr<platform::TrayIcon>(std::move(icon));
}

}  // namespace cvn::backend::windows
