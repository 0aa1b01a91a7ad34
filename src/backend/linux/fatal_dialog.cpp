#include "backend/linux/fatal_dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "backend/linux/missing_engine_dialog.h"

namespace cvn::backend::linux {

void show_fatal_dialog(std::string_view message) {
    if (getpid() != gettid() || missing_engine_dialog_shown()) return;
    // The failure may come before the toolkit was started, or be that it could not be.
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string heading(kFatalDialogHeading);
    const std::string text(message);
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    const std::string title(kFatalDialogTitle);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the window manager see it go before the process ends.
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace cvn::backend::linux
