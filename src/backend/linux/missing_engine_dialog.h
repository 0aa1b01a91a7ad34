#pragma once
// What the user sees when the web engine cannot run.

#include <string>
#include <string_view>

namespace cvn::backend::linux {

inline constexpr std::string_view kMissingEngineTitle = "Error";
inline constexpr std::string_view kMissingEngineLine = "Could not find the WebKitGTK Runtime.";
inline constexpr std::string_view kMissingEngineDownload = "Make sure it is installed or download it from";
inline constexpr std::string_view kMissingEngineLink = "https://webkitgtk.org/";
inline constexpr std::string_view kMissingEngineOtherAccount =
    "You may have it installed on another user account, but it is not available for this one.";
// The error creation fails with after the dialog.
inline constexpr std::string_view kMissingEngineError = "the WebKitGTK web process is not available";

// The dialog's text as Pango markup, the link clickable.
std::string missing_engine_markup();

// A modal "Error" dialog with no parent, the error icon and one OK button; returns once it is
// dismissed (OK, Esc or the window's close button). Main thread.
void show_missing_engine_dialog();
// Whether that dialog was shown in this process. Safe from any thread.
bool missing_engine_dialog_shown();

}  // namespace cvn::backend::linux
