#include "backend/linux/tray_popup_menu.h"

namespace cvn::backend::linux {

TrayPopupMenu::TrayPopupMenu(const platform::TrayMenu& menu, std::function<void(const std::string&)> on_choice)
    : on_choice_(std::move(on_choice)) {
    menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    for (const platform::TrayMenuItem& entry : menu.items) {
        // Plain labels: an underscore in a label is text, not a mnemonic.
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
        items_.emplace_back(item, entry.id);
    }
    gtk_widget_show_all(menu_);
}

TrayPopupMenu::~TrayPopupMenu() {
    for (auto& [item, id] : items_) g_signal_handlers_disconnect_by_data(item, this);
    gtk_menu_popdown(GTK_MENU(menu_));
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
}

void TrayPopupMenu::popup(const GdkEvent* trigger, int x, int y) {
    GdkEvent* current = trigger ? nullptr : gtk_get_current_event();
    if (trigger != nullptr || current != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger ? trigger : current);
        if (current) gdk_event_free(current);
        return;
    }
    // Asked over the bus, with no input event of ours: the menu opens where the host said, in
    // screen coordinates.
    const GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

void TrayPopupMenu::on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<TrayPopupMenu*>(data);
    try {
        for (auto& [widget, id] : self->items_) {
            if (widget == GTK_WIDGET(item)) {
                const std::string chosen = id;  // the handler may end the process' menu
                if (self->on_choice_) self->on_choice_(chosen);
                return;
            }
        }
    } catch (...) {
        // Nothing may unwind into GTK; a failed choice is dropped.
    }
}

}  // namespace cvn::backend::linux
