#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace cvn::app {

std::string fatal_diagnostic(std::string_view thread, std::string_view message, const std::source_location& where) {
    return "corvinelle-mail: fatal error on thread '" + std::string(thread) + "' at " + where.file_name() + ":" +
           std::to_string(where.line()) + ":" + std::to_string(where.column()) + ": " + std::string(message);
}

void fatal(std::string_view message, std::source_location where) {
    const std::string line = fatal_diagnostic(platform::current_thread_name(), message, where) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace cvn::app
