#include "platform/main_thread.h"

#include <glib.h>

namespace cvn::platform {

// The loop runs the default main context, so its owner is the main thread.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace cvn::platform
