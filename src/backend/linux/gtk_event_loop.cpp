/*
 * Wraps the GTK main loop as the platform's event loop. open() must succeed before windows are
 * created or run() is called; run() then blocks until request_exit() stops the loop and hands back
 * its code.
 */
#include "backend/linux/gtk_event_loop.h"

#include <gtk/gtk.h>

#include "backend/linux/gtk_window.h"
#include "config/config.h"

namespace cvn::backend::linux {
namespace {

gboolean run_task(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    (*task)();
    // Runs once: removing the source makes GLib call delete_task, which frees the heap copy of the
    // function.
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

Result<std::unique_ptr<platform::EventLoop>> GtkEventLoop::create() {
    // The program name becomes the X class, which desktop entries match windows by.
    g_set_prgname("com.corvinelle.mail");
    g_set_application_name("corvinelle mail");
    return std::unique_ptr<platform::EventLoop>(new GtkEventLoop());
}

Result<void> GtkEventLoop::open() {
    // Reports a missing display as a failure, where gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display");
    return {};
}

int GtkEventLoop::run(std::function<void()> on_ready) {
    // The first idle after the loop starts.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(on_ready)), delete_task);
    gtk_main();
    return exit_code_;
}

bool GtkEventLoop::request_exit(int code) {
    // With no loop running there is nothing to quit, and the code is not stored.
    if (gtk_main_level() == 0) return false;
    exit_code_ = code;
    gtk_main_quit();
    return true;
}

Result<std::unique_ptr<platform::Window>> GtkEventLoop::create_window(const config::Config& config,
                                                                      const config::WindowConfig& window,
                                                                      platform::WebViewSetup setup,
                                                                      platform::WindowEventHandler on_event) {
    return GtkAppWindow::create(config, window, std::move(setup), std::move(on_event));
}

}  // namespace cvn::backend::linux
