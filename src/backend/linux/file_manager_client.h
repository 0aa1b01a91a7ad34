#pragma once
// The file manager as the desktop offers it on the session bus: org.freedesktop.FileManager1.

#include <glib.h>

#include "platform/file_manager.h"

namespace cvn::backend::linux {

// How a ShowItems call that failed counts: no file manager at all when nothing owns (or can be
// started for) the name, or there is no bus; otherwise a file manager that failed.
platform::ShowItemsOutcome show_items_failure(const GError* error);

// One per process; main thread.
platform::FileManager& session_file_manager();

}  // namespace cvn::backend::linux
