#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    GtkWidget* menu_ = nullptr;  // one reference owned here (sunk)
    std::vector<std::pair<GtkWidget*, std::string>> items_;
    std::function<void(const std::string&)> on_choice_;
};

}  // namespace cvn::backend::linux
