#pragma once

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/linux/glib_ptr.h"
#include "base/error.h"
#include "platform/tray_icon.h"

namespace cvn::backend::linux {

// A StatusNotifierItem on the session bus with its menu exported over com.canonical.dbusmenu. It
// registers with the StatusNotifierWatcher whenever one is on the bus, now or later.
class StatusNotifierItem {
public:
    struct Callbacks {
        std::function<void(int x, int y)> activate;            // primary (left) button released
        std::function<void(int x, int y)> context_menu;        // the host asks the item to show its menu
        std::function<void(int x, int y)> secondary_activate;  // middle button
        std::function<void(const std::string& id)> menu_choice;
        std::function<void(bool)> registered;  // true once a watcher took the item, false when none has it
    };

    static constexpr const char* kObjectPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";

    // Fails when there is no session bus.
    static Result<std::unique_ptr<StatusNotifierItem>> create(const platform::TrayIconDescription& description,
                                                              Callbacks callbacks);
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    const std::string& bus_name() const { return bus_name_; }

private:
    StatusNotifierItem(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
    Result<void> export_menu(const platform::TrayMenu& menu);
    void try_register();
    GVariant* property(const std::string& name, GError** error) const;

    static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                     const gchar* property, GError** error, gpointer self);
    static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer self);
    static void on_name_lost(GDBusConnection*, const gchar* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_retry(gpointer self);
    static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

    // The bus connection, flushed when it goes, so that the release of the name and of the object
    // reach the bus even when the process ends right after.
    struct FlushedConnection {
        GObjectPtr<GDBusConnection> connection;
        ~FlushedConnection() {
            if (connection) g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
        }
    };
    struct MenuEntry {
        DbusmenuMenuitem* item;  // a child of menu_root_
        std::string id;
        SignalConnection activated;
    };

    // Torn down last first: the retry, the call in flight, the watch and the name go before
    // anything their handlers read; the connection goes last.
    Callbacks callbacks_;
    std::string bus_name_;
    std::string id_;
    std::string title_;
    std::string tooltip_;
    std::vector<std::uint8_t> pixmap_;  // ARGB32, network byte order
    int icon_width_ = 0, icon_height_ = 0;
    bool name_owned_ = false;
    bool watcher_present_ = false;
    int register_attempts_ = 0;

    FlushedConnection bus_;
    GDBusNodeInfoPtr node_;
    DBusObjectRegistration object_;  // uses node_'s interface
    GObjectPtr<DbusmenuMenuitem> menu_root_;
    GObjectPtr<DbusmenuServer> menu_server_;  // goes before the root it exports
    std::vector<MenuEntry> menu_items_;
    BusNameOwnership name_;
    BusNameWatch watcher_;
    ScopedCancellable registering_;  // a registration in flight then finds itself cancelled, not `this` gone
    SourceId retry_;
};

}  // namespace cvn::backend::linux
