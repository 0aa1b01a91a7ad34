/*
 * Builds and runs two modal error dialogs. Each function fills a TASKDIALOGCONFIG with pointers
 * into local wide strings and then blocks in TaskDialogIndirect until the dialog closes. The two
 * share one process-wide flag: the missing-runtime dialog sets it, and the fatal dialog reads it
 * and stays silent from then on.
 */
#include "backend/windows/task_dialogs.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <string>

#include "backend/windows/message_loop.h"
#include "backend/windows/missing_runtime_text.h"
#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

// Goes from false to true and is never reset; atomic because any thread may ask for it.
std::atomic<bool> runtime_dialog_shown{false};

HRESULT CALLBACK follow_links(HWND /*dialog*/, UINT notification, WPARAM /*wparam*/, LPARAM lparam, LONG_PTR /*data*/) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        // The link's target, as the content's markup names it.
        ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
    }
    // For a button click, S_OK lets the dialog close; S_FALSE would keep it open.
    return S_OK;
}

// A desktop the person sees: not a service's window station.
bool interactive_desktop() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
        return true;  // assume one rather than stay silent
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool missing_runtime_dialog_shown() { return runtime_dialog_shown.load(); }

void show_missing_runtime_dialog() {
    // Set before the dialog opens, so a fatal error reported while it is still on screen is
    // suppressed too.
    runtime_dialog_shown.store(true);
    // The config keeps only pointers, so these strings must live until TaskDialogIndirect returns.
    const std::wstring title = to_wide(kMissingRuntimeTitle);
    const std::wstring content = to_wide(missing_runtime_content());
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hwndParent = nullptr;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    dialog.dwCommonButtons = TDCBF_OK_BUTTON;
    dialog.pszWindowTitle = title.c_str();
    dialog.pszMainIcon = TD_ERROR_ICON;
    dialog.pszContent = content.c_str();
    dialog.pfCallback = follow_links;
    TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr);
}

void show_fatal_dialog(std::string_view message) {
    if (!on_main_thread() || missing_runtime_dialog_shown() || !interactive_desktop()) return;
    const std::wstring title = to_wide(kFatalDialogTitle);
    const std::wstring heading = to_wide(kFatalDialogHeading);
    const std::wstring content = to_wide(message);
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hInstance = GetModuleHandleW(nullptr);
    // Hyperlinks stay off here, so markup in the message is shown as plain text and no callback is
    // needed.
    dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    dialog.dwCommonButtons = TDCBF_OK_BUTTON;
    dialog.pszWindowTitle = title.c_str();
    dialog.pszMainIcon = TD_ERROR_ICON;
    dialog.pszMainInstruction = heading.c_str();
    dialog.pszContent = content.c_str();
    TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr);
}

}  // namespace cvn::backend::windows
