#pragma once
// Fatal start-up errors: one diagnostic line on standard error naming the thread, the source
// location and the message; the same message shown to the user where a display can show it; then
// the process ends at once with status 1. Nothing is unwound and nothing is cleaned up. Every
// fatal error is one of the environment (no display, no thread, no profile folder, no engine), so
// it is no reason for a core dump.

#include <source_location>
#include <string>
#include <string_view>

namespace cvn::platform {
class Backend;
}

namespace cvn::app {

inline constexpr std::string_view kThreadFailedMessage = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kBuildFailedMessage = "error while running corvinelle mail";
inline constexpr std::string_view kSetupFailedMessage = "Failed to setup app: ";
inline constexpr std::string_view kSetupHookPrefix = "error encountered during setup hook: ";
inline constexpr int kFatalExitCode = 1;

// The line written before aborting, without its final newline.
std::string fatal_diagnostic(std::string_view thread, std::string_view message, const std::source_location& where);

// Fatal errors name the calling thread, and are shown to the user, through `backend`; the process
// entry sets this first.
void set_fatal_backend(platform::Backend* backend);

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace cvn::app
