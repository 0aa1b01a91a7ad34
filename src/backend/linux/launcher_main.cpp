// The program as a person starts it: a launcher that links neither the toolkit nor the web engine.
// When an instance is already running, it hands this launch's working directory and arguments over
// and ends with exit code 0, without the time that loading those libraries takes. Otherwise it
// becomes the program itself, with the same process, arguments and environment; the program claims
// the instance lock again on its own, so a launch that loses a race between the two hands over
// from there.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/linux/handoff_socket.h"
#include "config/identity.h"
#include "shell/handoff_sender.h"
#include "shell/single_instance_names.h"

namespace {

// The program's path from the launcher's folder, the same in the build tree as installed.
constexpr const char* kProgramFromLauncher = CVN_PROGRAM_FROM_LAUNCHER;

// The folder of this executable, links resolved; empty (with errno set) when the system does not say.
std::string launcher_folder() {
    std::string path(256, '\0');
    while (true) {
        const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
        if (size < 0) return {};
        if (static_cast<std::size_t>(size) < path.size()) {
            path.resize(static_cast<std::size_t>(size));
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return {};
    }
    return path.substr(0, slash);
}

}  // namespace

int main(int /*argc*/, char** argv) {
    cvn::backend::linux::SocketInstanceSystem system;
    if (cvn::shell::claim_or_hand_over(system, cvn::shell::single_instance_names(cvn::config::kIdentifier))
            .handed_over) {
        return 0;
    }
    // The lock taken here went with the claim; the program takes it again.
    const std::string folder = launcher_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "corvinelle-mail: cannot find the folder it was started from: %s\n", std::strerror(errno));
        return 127;
    }
    const std::string program = folder + "/" + kProgramFromLauncher;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "corvinelle-mail: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
