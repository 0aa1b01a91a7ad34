#include "backend/linux/main_thread.h"

#include <glib.h>

namespace cvn::backend::linux {

namespace {

// An idle source of the default main context, which the loop runs, at the default priority: tasks
// of both kinds keep their order there.
void attach(std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// Called on the loop's own thread, the usual case, the task runs at once and costs no copy.
void post_to_main(std::function<void()> task) {
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    attach(std::move(task));
}

void post_to_main_later(std::function<void()> task) { attach(std::move(task)); }

}  // namespace cvn::backend::linux
