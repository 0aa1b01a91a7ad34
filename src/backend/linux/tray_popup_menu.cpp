#include "backend/linux/tray_popup_menu.h"

#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {

TrayPopupMenu::TrayPopupMenu(const platform::TrayMenu& menu, std::function<void(const std::string&)> on_choice)
    : on_choice_(std::move(on_choice)) {
    menu_ = GObjectPtr<GtkWidget>::sink(gtk_menu_new());
    for (const platform::TrayMenuItem& entry : menu.items) {
        // Plain labels: an underscore in a label is text, not a mnemonic.
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
        items_.push_back(Item{item, entry.id, SignalConnection(item, "activate", G_CALLBACK(on_activate), this)});
    }
    gtk_widget_show_all(menu_.get());
}

// Destroyed, not only let go: GTK keeps a menu in a toplevel of its own. The items go with it.
TrayPopupMenu::~TrayPopupMenu() {
    gtk_menu_popdown(GTK_MENU(menu_.get()));
    gtk_widget_destroy(menu_.get());
}

void TrayPopupMenu::popup(const GdkEvent* trigger, int x, int y) {
    GdkEvent* current = trigger ? nullptr : gtk_get_current_event();
    if (trigger != nullptr || current != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger ? trigger : current);
        if (current) gdk_event_free(current);
        return;
    }
    // Asked over the bus, with no input event of ours: the menu opens where the host said, in
    // screen coordinates.
    const GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_.get()), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

void TrayPopupMenu::on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<TrayPopupMenu*>(data);
    guarded("the tray menu's choice", [&] {
        for (const Item& entry : self->items_) {
            if (entry.widget == GTK_WIDGET(item)) {
                const std::string chosen = entry.id;  // the handler may end the process' menu
                if (self->on_choice_) self->on_choice_(chosen);
                return;
            }
        }
    });
}

}  // namespace cvn::backend::linux
