#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/linux/glib_ptr.h"
#include "platform/tray_icon.h"

namespace cvn::backend::linux {

// The tray menu as a GTK popup, for hosts that ask the item to show its own menu and for the
// embedded tray icon. Owns the menu widget.
class TrayPopupMenu {
public:
    TrayPopupMenu(const platform::TrayMenu& menu, std::function<void(const std::string&)> on_choice);
    ~TrayPopupMenu();
    TrayPopupMenu(const TrayPopupMenu&) = delete;
    TrayPopupMenu& operator=(const TrayPopupMenu&) = delete;

    // Opens the menu at the pointer when an input event asked for it (`trigger`, or the one being
    // handled), else at `x`, `y` on the screen.
    void popup(const GdkEvent* trigger, int x, int y);

private:
    static void on_activate(GtkMenuItem* item, gpointer self);

    struct Item {
        GtkWidget* widget;  // a child of menu_
        std::string id;
        SignalConnection activated;
    };

    std::function<void(const std::string&)> on_choice_;
    GObjectPtr<GtkWidget> menu_;
    std::vector<Item> items_;  // after what their handler calls, so they go first
};

}  // namespace cvn::backend::linux
