#pragma once
// One thread, in a single-threaded COM apartment, for the shell calls that may block (launching a
// handler, opening a folder window), so that the main loop never waits for them. Jobs run in the
// order given; their outcomes go back to the main thread.

#include <functional>

namespace cvn::backend::windows {

// Safe from any thread. The worker starts with the first job and lives as long as the process.
void run_on_shell_worker(std::function<void()> job);

}  // namespace cvn::backend::windows
