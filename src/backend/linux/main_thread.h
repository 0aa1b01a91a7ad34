#pragma once

#include <chrono>
#include <functional>

namespace cvn::backend::linux {

// Safe from any thread: runs `task` on the thread that runs the event loop, at once when called
// there, otherwise from the loop.
void post_to_main(std::function<void()> task);
// The same, never at once: from the loop, after the tasks posted before it.
void post_to_main_later(std::function<void()> task);
// Main thread: from the loop once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace cvn::backend::linux
