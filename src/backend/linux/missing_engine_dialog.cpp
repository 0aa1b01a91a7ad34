/*
 * Builds the text of the error dialog for a web engine that cannot run, shows that dialog modally,
 * and remembers in a process-wide flag that it was shown.
 */
#include "backend/linux/missing_engine_dialog.h"

#include <gtk/gtk.h>

#include <atomic>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

std::string escaped(std::string_view text) {
    // The length is passed because a string_view need not end in a null byte.
    GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return markup.get();
}

}  // namespace

std::string missing_engine_markup() {
    const std::string link = escaped(kMissingEngineLink);
    return escaped(kMissingEngineLine) + "\n\n" + escaped(kMissingEngineDownload) + " <a href=\"" + link + "\">" +
           link + "</a>\n\n" + escaped(kMissingEngineOtherAccount);
}

namespace {
std::atomic<bool> engine_dialog_shown{false};
}

bool missing_engine_dialog_shown() { return engine_dialog_shown.load(); }

void show_missing_engine_dialog() {
    // Set before gtk_dialog_run, which blocks in a nested main loop, so code running while the
    // dialog is open already reads true.
    engine_dialog_shown.store(true);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
    const std::string title(kMissingEngineTitle);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The label's own link handler opens the address in the user's default browser.
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), missing_engine_markup().c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace cvn::backend::linux
