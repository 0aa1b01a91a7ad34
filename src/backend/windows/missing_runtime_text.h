#pragma once
// The texts of the dialog shown when the web engine's runtime is missing, and of the dialog shown
// when the program cannot start. Pure: the dialogs themselves are in task_dialogs.h.

#include <string>
#include <string_view>

namespace cvn::backend::windows {

inline constexpr std::string_view kMissingRuntimeTitle = "Error";
inline constexpr std::string_view kMissingRuntimeLine = "Could not find the WebView2 Runtime.";
inline constexpr std::string_view kMissingRuntimeDownload = "Make sure it is installed or download it from";
inline constexpr std::string_view kMissingRuntimeLink =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
inline constexpr std::string_view kMissingRuntimeOtherAccount =
    "You may have it installed on another user account, but it is not available for this one.";
// The error web view creation fails with after the dialog.
inline constexpr std::string_view kMissingRuntimeError = "the WebView2 Runtime is not available";

// The task dialog's content, the link in the dialog's own markup (<A HREF="…">…</A>).
std::string missing_runtime_content();
// The same as a person reads it, the link as its text.
std::string missing_runtime_plain_text();

inline constexpr std::string_view kFatalDialogTitle = "corvinelle mail";
inline constexpr std::string_view kFatalDialogHeading = "corvinelle mail could not start";

}  // namespace cvn::backend::windows
