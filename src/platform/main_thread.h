#pragma once

#include <functional>

namespace cvn::platform {

// Safe from any thread: runs `task` on the thread that runs the event loop, at once when called
// there, otherwise from the loop.
void run_on_main(std::function<void()> task);

}  // namespace cvn::platform
