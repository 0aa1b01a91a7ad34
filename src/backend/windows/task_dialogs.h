#pragma once
// The two dialogs the program shows on its own: the web engine's runtime is missing, and the
// program cannot start. Task dialogs of the common controls (version 6, which the manifest asks for).

#include <string_view>

namespace cvn::backend::windows {

// "Error", the error icon, one OK button, Esc closes it; the download link opens in the default
// browser. Returns once it is dismissed. Main thread.
void show_missing_runtime_dialog();
// Whether that dialog was shown in this process. Safe from any thread.
bool missing_runtime_dialog_shown();

// Why the program cannot go on, under the product's name, with one OK button; returns once it is
// dismissed. Does nothing off the main thread, without an interactive desktop, or after the
// missing-runtime dialog, which has told the person already.
void show_fatal_dialog(std::string_view message);

}  // namespace cvn::backend::windows
