#include "backend/linux/web_runtime.h"

#include <dlfcn.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

std::string web_process_folder() {
    // The engine starts its processes from its compiled-in libexec folder, which the distribution
    // places beside the library; asking the loader where the library is keeps this relocatable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) == 0 || info.dli_fname == nullptr) return {};
    const GCharPtr dir(g_path_get_dirname(info.dli_fname));
    return std::string(dir.get()) + "/webkit2gtk-4.1";
}

bool web_process_present(std::string_view folder) {
    if (folder.empty()) return false;
    const std::string path = std::string(folder) + "/" + std::string(kWebProcessName);
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

bool web_runtime_available() {
    static const bool available = web_process_present(web_process_folder());
    return available;
}

}  // namespace cvn::backend::linux
