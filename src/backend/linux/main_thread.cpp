#include "backend/linux/main_thread.h"

#include <glib.h>

namespace cvn::backend::linux {

// The loop runs the default main context; invoking on it calls at once from its owner thread.
// That case, the usual one, is told first, so it costs no copy of the task.
void post_to_main(std::function<void()> task) {
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace cvn::backend::linux
