/*
 * Reports an error that ends the process. The registered backend supplies the thread's name and
 * the dialog; without one the thread is called main and only standard error gets the message.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <atomic>

#include "platform/backend.h"

namespace cvn::app {

std::string fatal_diagnostic(std::string_view thread, std::string_view message, const std::source_location& where) {
    return "corvinelle-mail: fatal error on thread '" + std::string(thread) + "' at " + where.file_name() + ":" +
           std::to_string(where.line()) + ":" + std::to_string(where.column()) + ": " + std::string(message);
}

namespace {
std::atomic<platform::Backend*> fatal_backend{nullptr};
}

void set_fatal_backend(platform::Backend* backend) { fatal_backend.store(backend); }

void fatal(std::string_view message, std::source_location where) {
    platform::Backend* backend = fatal_backend.load();
    const std::string thread = backend != nullptr ? backend->current_thread_name() : std::string("main");
    const std::string line = fatal_diagnostic(thread, message, where) + "\n";
    // Written and flushed before the dialog, so the line is out even if showing the dialog blocks
    // or fails.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (backend != nullptr) backend->show_fatal_error(message);
    std::_Exit(kFatalExitCode);
}

}  // namespace cvn::app
