/*
 * Makes the top-level window, a child window filling its client area and the web view inside that
 * child, then turns window messages into platform events. The window procedure finds its object
 * through the pointer kept in the window's user data and passes messages to handle, which reports
 * to the event handler. The object can outlive its window: window_ becomes null when the window is
 * destroyed, and later operations fail through alive. The view always closes before its host
 * window is destroyed, whether the page, the system or release starts it.
 */
#include "backend/windows/main_window.h"

#include <utility>

#include "backend/windows/message_loop.h"
#include "backend/windows/wide_text.h"
#include "backend/windows/window_geometry.h"
#include "backend/windows/window_proc_guard.h"
#include "config/config.h"

namespace cvn::backend::windows {
namespace {

Box box_of(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

DWORD window_style(const config::WindowConfig& settings) {
    DWORD style = WS_CLIPCHILDREN;
    // Without decorations the resizable, maximizable and minimizable settings have no effect, as
    // the styles they remove are never added.
    if (!settings.decorations) return style | WS_POPUP;
    style |= WS_OVERLAPPEDWINDOW;
    if (!settings.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
    // A window of fixed size loses its maximise box too, since maximising would resize it.
    if (!settings.resizable || !settings.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!settings.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    return style;
}

DWORD window_ex_style(const config::WindowConfig& settings) {
    DWORD style = 0;
    if (settings.skip_taskbar) style |= WS_EX_TOOLWINDOW;
    if (settings.always_on_top) style |= WS_EX_TOPMOST;
    if (!settings.focusable) style |= WS_EX_NOACTIVATE;
    return style;
}

// Adjusting an empty rectangle leaves just the frame's thickness: left and top come out zero or
// negative, right and bottom zero or positive.
Frame frame_of(HWND window, UINT dpi) {
    RECT rect{0, 0, 0, 0};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
    return box_of(rect);
}

HICON application_icon(int width, int height) {
    // LR_SHARED leaves the icon in the system's ownership, so nobody here may destroy it.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON,
                                         width, height, LR_DEFAULTCOLOR | LR_SHARED));
}

void register_classes() {
    // A plain flag without a lock is enough because windows are made on the main thread only.
    static bool registered = false;
    if (registered) return;
    registered = true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW main_class{};
    main_class.cbSize = sizeof main_class;
    main_class.lpfnWndProc = MainWindow::window_proc_address();
    main_class.hInstance = instance;
    main_class.hIcon = application_icon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    main_class.hIconSm = application_icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The class gets no background brush: the colour belongs to each window, and WM_ERASEBKGND
    // paints it.
    main_class.lpszClassName = kMainWindowClass;
    RegisterClassExW(&main_class);

    WNDCLASSEXW host_class{};
    host_class.cbSize = sizeof host_class;
    host_class.style = CS_HREDRAW | CS_VREDRAW;
    host_class.lpfnWndProc = MainWindow::host_proc_address();
    host_class.hInstance = instance;
    host_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host_class.lpszClassName = kHostWindowClass;
    RegisterClassExW(&host_class);
}

// Apps that follow the desktop's light or dark mode read this value; absent means light.
platform::Theme desktop_theme() {
    // The call's result is not checked, so the starting value 1 is what makes a missing entry mean
    // light.
    DWORD light = 1;
    DWORD size = sizeof light;
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                 L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return light == 0 ? platform::Theme::dark : platform::Theme::light;
}

// A negative value becomes 0; a bare cast would turn -1 into 4294967295.
std::uint32_t unsigned_of(int value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0; }

// The left Alt key pressed and released in one input call: the system lets the window that the next
// foreground request names come to the front after real keyboard input.
void tap_alt() {
    INPUT keys[2]{};
    const auto scan = static_cast<WORD>(MapVirtualKeyW(VK_LMENU, MAPVK_VK_TO_VSC));
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_LMENU;
    keys[0].ki.wScan = scan;
    keys[0].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
    // Both events go in one call so that no other input can come between press and release.
    SendInput(2, keys, sizeof(INPUT));
}

}  // namespace

// The procedures are private members; these accessors let the registration code outside the class
// reach them.
WNDPROC MainWindow::window_proc_address() { return window_proc; }
WNDPROC MainWindow::host_proc_address() { return host_proc; }

Result<std::unique_ptr<platform::Window>> MainWindow::create(const config::Config& config,
                                                             const config::WindowConfig& settings,
                                                             platform::WebViewSetup setup,
                                                             platform::WindowEventHandler on_event) {
    register_classes();
    // Owned from here on: each failure return below runs the destructor, which removes whatever
    // has been made so far.
    std::unique_ptr<MainWindow> self(new MainWindow(settings.label, std::move(on_event)));
    self->min_width_ = settings.min_width.value_or(0);
    self->min_height_ = settings.min_height.value_or(0);
    const config::Rgba color = settings.background_color.value_or(config::Rgba{255, 255, 255, 255});
    self->background_ = CreateSolidBrush(RGB(color.red, color.green, color.blue));
    self->theme_ = desktop_theme();

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD style = window_style(settings);
    // The object's pointer travels as the creation parameter, and WM_NCCREATE stores it before
    // this call returns. The style lacks WS_VISIBLE, so the placing below is not seen. Messages
    // already reach handle, so the event handler can be called before create returns.
    HWND window = CreateWindowExW(window_ex_style(settings), kMainWindowClass, to_wide(settings.title).c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  instance, self.get());
    if (window == nullptr) return fail("the window could not be made", static_cast<int>(GetLastError()));

    // Sized and placed for the monitor it opened on, at that monitor's scale.
    const UINT dpi = GetDpiForWindow(window);
    const Frame frame = frame_of(window, dpi);
    const int client_width = physical_pixels(settings.width, dpi);
    const int client_height = physical_pixels(settings.height, dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const Box work = box_of(monitor.rcWork);
    Box placed = centred_window(work, client_width, client_height, frame);
    // A set position counts only when centring is off and both coordinates are given. It replaces
    // the corner and keeps the width and height worked out for the centred box.
    if (!settings.center && settings.x && settings.y) {
        const int x = physical_pixels(*settings.x, dpi);
        const int y = physical_pixels(*settings.y, dpi);
        placed = {x, y, x + placed.width(), y + placed.height()};
    }
    // The WM_SIZE this causes finds no host yet, so fit_host does nothing; the host is then made
    // to the final client size.
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.width(), placed.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);

    RECT client{};
    GetClientRect(window, &client);
    DWORD host_style = WS_CHILD | WS_CLIPCHILDREN;
    if (settings.visible) host_style |= WS_VISIBLE;
    self->host_ = CreateWindowExW(0, kHostWindowClass, L"", host_style, 0, 0, client.right, client.bottom, window,
                                  nullptr, instance, self.get());
    if (self->host_ == nullptr)
        return fail("the web view's host window could not be made", static_cast<int>(GetLastError()));

    WebViewHost host{.window = self->host_, .on_page_close = {}};
    // The page's close arrives from within the view, so closing is queued: destroying the view at
    // once would pull it away under its own callback. By the time the task runs the window object
    // may be gone too, so raw may be used only after the weak pointer has been locked. That check
    // holds because the task and the destructor both run on the main thread.
    host.on_page_close = [alive = std::weak_ptr<int>(self->lifetime_), raw = self.get()] {
        post_to_main_later([alive, raw] {
            if (alive.lock()) raw->close_view();
        });
    };
    auto view = make_web_view(host, config, settings, std::move(setup));
    if (!view) return std::unexpected(view.error());  // the destructor takes the window down
    self->view_ = std::move(*view);

    // Shown only once the web view exists, so a failed creation never puts a window on the screen.
    if (settings.visible) {
        ShowWindow(window, settings.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(window);
        if (settings.focus) SetForegroundWindow(window);
    }
    return std::unique_ptr<platform::Window>(std::move(self));
}

MainWindow::~MainWindow() {
    release();
    // The brush goes after the window, which may still be painted with it until then.
    if (background_ != nullptr) DeleteObject(background_);
}

LRESULT CALLBACK MainWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The first message that carries the creation parameter; from here on the user data leads to
    // the object.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE (the first size query) find no window object yet.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // The last message a window gets. Clearing both links makes alive fail from now on and keeps
    // the object from using a dead handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return guarded("the window's message", LRESULT{0}, [&] { return self->handle(message, wparam, lparam); });
}

LRESULT CALLBACK MainWindow::host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// The event is passed by reference so the handler can answer through it: WM_CLOSE reads
// close_prevented afterwards. After release the handler is empty and nothing is called.
void MainWindow::report(platform::WindowEvent& event) {
    if (on_event_) on_event_(*this, event);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE: {
            // The title bar's button, Alt+F4, the system menu, the taskbar, or another program.
            platform::WindowEvent event(platform::WindowEventKind::close_requested);
            report(event);
            if (!event.close_prevented()) DestroyWindow(window_);
            // Not passed on to DefWindowProcW, which would destroy the window even when the
            // handler prevented the close.
            return 0;
        }
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            const TrackSize least = minimum_track_size(min_width_, min_height_, GetDpiForWindow(window_),
                                                       frame_of(window_, GetDpiForWindow(window_)));
            // The limit is for the whole window, frame included, hence the frame passed above. A
            // result of zero or less leaves the system's own minimum in place.
            if (least.width > 0) info->ptMinTrackSize.x = least.width;
            if (least.height > 0) info->ptMinTrackSize.y = least.height;
            return 0;
        }
        case WM_SIZE: {
            // The host is fitted first, so the handler is told of a size the web view already has.
            // Minimising is not reported, as its client size is no real one.
            fit_host();
            if (wparam == SIZE_MINIMIZED) return 0;
            platform::WindowEvent event(
                platform::WindowEventKind::resized,
                platform::PhysicalSize{unsigned_of(LOWORD(lparam)), unsigned_of(HIWORD(lparam))});
            report(event);
            return 0;
        }
        case WM_MOVE: {
            // The coordinates are signed, as on a monitor left of the primary one: the cast to
            // short reads 0xFFF6 as -10, not 65526.
            platform::WindowEvent event(
                platform::WindowEventKind::moved,
                platform::PhysicalPosition{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
            report(event);
            return 0;
        }
        case WM_ACTIVATE: {
            platform::WindowEvent event(platform::WindowEventKind::focus_changed,
                                        platform::FocusChange{LOWORD(wparam) != WA_INACTIVE});
            report(event);
            // The default handling still has to run: it gives the activated window the keyboard
            // focus.
            return DefWindowProcW(window_, message, wparam, lparam);
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // Taking the suggested rectangle comes first: it sends WM_SIZE, which fits the host,
            // so the client size read below is the new one. The scale is the new DPI over 96, so
            // 144 gives 1.5.
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client{};
            GetClientRect(window_, &client);
            platform::WindowEvent event(
                platform::WindowEventKind::scale_factor_changed,
                platform::ScaleChange{static_cast<double>(HIWORD(wparam)) / 96.0,
                                      platform::PhysicalSize{unsigned_of(client.right), unsigned_of(client.bottom)}});
            report(event);
            return 0;
        }
        case WM_SETTINGCHANGE: {
            const auto* area = reinterpret_cast<const wchar_t*>(lparam);
            // This message is broadcast for many settings, and the area's name may be null. It can
            // also come several times for one switch, so only a theme that differs from the stored
            // one is reported.
            if (area != nullptr && std::wstring_view(area) == L"ImmersiveColorSet") {
                const platform::Theme theme = desktop_theme();
                if (theme != theme_) {
                    theme_ = theme;
                    platform::WindowEvent event(platform::WindowEventKind::theme_changed, theme);
                    report(event);
                }
            }
            return DefWindowProcW(window_, message, wparam, lparam);
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
            // Nonzero tells the system that the background is done. WS_CLIPCHILDREN keeps this
            // fill off the host window.
            return 1;
        }
        case WM_DESTROY: {
            // Child windows still exist at this point, so the handler is told while the view is
            // there, and the view then closes before the system would destroy its host.
            platform::WindowEvent event(platform::WindowEventKind::destroyed);
            report(event);
            close_view();
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, wparam, lparam);
    }
}

void MainWindow::fit_host() {
    // WM_SIZE also comes while the window is being made and after the page closed itself, when
    // there is no host; the view may likewise be missing.
    if (window_ == nullptr || host_ == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    MoveWindow(host_, 0, 0, client.right, client.bottom, TRUE);
    if (view_) view_->fit_to_host(client);
}

// The page closed itself, or the window goes: the web view and its host leave, the window stays.
void MainWindow::close_view() {
    // Reached from the page's close, from WM_DESTROY and from release, often more than once for a
    // window, so each part is skipped when already gone.
    if (view_) {
        view_->close();
        view_.reset();
    }
    // host_ is emptied before the call, so messages sent while the host is destroyed find none.
    if (host_ != nullptr) DestroyWindow(std::exchange(host_, nullptr));
}

// Gives the handle while the window exists. The public operations start here because the user may
// have closed the window while the object lives on.
Result<HWND> MainWindow::alive() const {
    if (window_ == nullptr) return fail("the window no longer exists");
    return window_;
}

Result<void> MainWindow::unminimize() {
    auto window = alive();
    if (!window) return std::unexpected(window.error());
    // Back to the size it had before, maximised if it was.
    if (IsIconic(*window)) ShowWindow(*window, SW_RESTORE);
    return {};
}

Result<void> MainWindow::show() {
    auto window = alive();
    if (!window) return std::unexpected(window.error());
    ShowWindow(*window, SW_SHOW);
    // A host made while the window was hidden is shown with it.
    if (host_ != nullptr && !IsWindowVisible(host_)) ShowWindow(host_, SW_SHOWNA);
    return {};
}

Result<void> MainWindow::hide() {
    auto window = alive();
    if (!window) return std::unexpected(window.error());
    ShowWindow(*window, SW_HIDE);
    return {};
}

Result<void> MainWindow::set_focus() {
    auto window = alive();
    if (!window) return std::unexpected(window.error());
    if (!IsWindowVisible(*window) || IsIconic(*window)) return fail("the window is not visible");
    if (GetForegroundWindow() == *window) return {};
    // Asked plainly first: the key tap is real keyboard input to whatever is in front, so it is
    // kept for when the system refuses.
    if (SetForegroundWindow(*window)) return {};
    tap_alt();
    if (!SetForegroundWindow(*window)) return fail("the system kept another window in the foreground");
    return {};
}

// May run twice, once called directly and again from the destructor. DestroyWindow sends
// WM_DESTROY, whose close_view finds nothing left, and then WM_NCDESTROY, which sets window_ to
// null, so the second run does nothing.
void MainWindow::release() {
    on_event_ = nullptr;  // nothing is reported while the window goes
    close_view();
    if (window_ != nullptr) {
        ShowWindow(window_, SW_HIDE);
        DestroyWindow(window_);
    }
}

}  // namespace cvn::backend::windows
