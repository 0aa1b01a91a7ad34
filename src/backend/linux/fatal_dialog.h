#pragma once
// The message a person sees when the program cannot start, beside the line on standard error.

#include <string_view>

namespace cvn::backend::linux {

inline constexpr std::string_view kFatalDialogTitle = "corvinelle mail";
inline constexpr std::string_view kFatalDialogHeading = "corvinelle mail could not start";

// A modal error dialog with one OK button, showing `message` under the heading; returns once it is
// dismissed. Does nothing off the main thread, without a display, or after the missing-engine
// dialog, which has told the user already.
void show_fatal_dialog(std::string_view message);

}  // namespace cvn::backend::linux
