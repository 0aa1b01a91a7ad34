#pragma once

namespace cvn::platform {

// True on the thread that runs the event loop. Safe from any thread.
bool on_main_thread();

}  // namespace cvn::platform
