/*
 * Sets an environment switch for this process and flags that it did, so the undo for launched
 * programs spares a user's own value.
 */
#include "backend/linux/engine_environment.h"

#include <cstdlib>

namespace cvn::backend::linux {
namespace {

bool set_here = false;

}  // namespace

bool skip_unused_renderer_probe(bool accelerated_compositing) {
    // Even an empty value counts as the user's.
    if (accelerated_compositing || std::getenv(kNoDmaBufRenderer) != nullptr) return false;
    if (::setenv(kNoDmaBufRenderer, "1", 0) != 0) return false;
    set_here = true;
    return true;
}

void give_back_user_environment(GAppLaunchContext* context) {
    // The flag means the variable was absent before, so removal restores that.
    if (set_here && context != nullptr) g_app_launch_context_unsetenv(context, kNoDmaBufRenderer);
}

}  // namespace cvn::backend::linux
