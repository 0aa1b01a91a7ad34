#include "backend/linux/main_thread.h"

#include <glib.h>

#include <algorithm>

#include "backend/linux/callback_guard.h"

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

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
        [](gpointer data) -> gboolean {
            guarded("a task for later", [&] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace cvn::backend::linux
