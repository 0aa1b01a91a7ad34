#pragma once
// The user's default handlers through GIO, launched asynchronously with the display's launch
// context, so the handler gets the startup notification and may take the focus.

#include <glib.h>

#include "base/error.h"
#include "platform/file_manager.h"

namespace cvn::backend::linux {

// A failed launch as the core sees it: GLib's message, and the errno value in `code` where GLib's
// error stands for one (a failed spawn or file operation), else 0.
Error launch_error(const GError* error);

// One per process; main thread.
platform::Launcher& default_launcher();

}  // namespace cvn::backend::linux
