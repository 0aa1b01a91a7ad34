/*
 * Puts a tray item on the session bus and keeps it registered with whatever watcher is there.
 * create() exports the object and its menu, then requests a bus name and watches for the watcher;
 * those two answers come later from the main loop, in either order, and try_register sends nothing
 * until both are in. on_registered then arms a retry or tells the owner the outcome. Host requests
 * arrive separately, as method calls, property reads and menu activations. The handlers are given
 * the raw object pointer, so none may run once the object is gone.
 */
#include "backend/linux/status_notifier_item.h"

#include <libdbusmenu-glib/menuitem.h>

#include <utility>

#include "backend/linux/callback_guard.h"
#include "backend/linux/tray_pixmap.h"

namespace cvn::backend::linux {
namespace {

// Serves as both the bus name and the interface name in the registration call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The first call counts too: 20 attempts have 19 waits of 250 ms between them, so a watcher that
// keeps refusing is given up after about 4.75 s plus the time of the calls.
constexpr int kRegisterAttempts = 20;
constexpr guint kRegisterRetryMs = 250;

// GDBus checks incoming calls against this text and refuses undeclared members or wrong argument
// types before our handlers run. A property declared here needs a branch in property() that
// returns exactly the declared type.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// An empty array has no element to infer its type from, so the type is spelled out. The result is
// a floating reference that the enclosing value or the bus takes over.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// Success means the item is exported, not that a watcher took it; callbacks.registered tells that
// later. The object lives on the heap because its address goes to the handlers and must not
// change. On an early return, destroying self undoes whatever was set up so far.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(const platform::TrayIconDescription& description,
                                                                       Callbacks callbacks) {
    // Converted first, so a bad image fails before anything appears on the bus.
    auto pixmap = tray_pixmap_argb32(description.icon);
    if (!pixmap) return std::unexpected(pixmap.error());

    std::unique_ptr<StatusNotifierItem> self(new StatusNotifierItem(std::move(callbacks)));
    // The id becomes part of a D-Bus name, so it may hold only characters such a name allows:
    // "demo" gives org.kde.StatusNotifierItem-demo.
    self->bus_name_ = "org.kde.StatusNotifierItem-" + description.id;
    self->id_ = description.id;
    self->title_ = description.tooltip;
    self->tooltip_ = description.tooltip;
    self->pixmap_ = std::move(*pixmap);
    self->icon_width_ = description.icon.width;
    self->icon_height_ = description.icon.height;

    GErrorPtr error;
    self->bus_.connection =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    GDBusConnection* connection = self->bus_.connection.get();
    if (connection == nullptr) return fail(std::string("no session bus: ") + error.message(), error.code());

    self->node_ = GDBusNodeInfoPtr::adopt(g_dbus_node_info_new_for_xml(kIntrospection, error.out()));
    if (!self->node_) return fail(std::string("tray item interface: ") + error.message(), error.code());
    // No setter, as the properties are all declared read-only.
    static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
    self->object_ = DBusObjectRegistration(
        connection, g_dbus_connection_register_object(connection, kObjectPath, self->node_.get()->interfaces[0],
                                                      &vtable, self.get(), nullptr, error.out()));
    if (!self->object_) return fail(std::string("cannot export the tray item: ") + error.message(), error.code());

    // The object and the menu are in place before the name is requested, so a host that learns the
    // name finds both.
    if (auto ok = self->export_menu(description.menu); !ok) return std::unexpected(ok.error());

    // Without queueing, a name already held by another connection leads to on_name_lost at once
    // instead of a silent wait for its release.
    self->name_ = BusNameOwnership(g_bus_own_name_on_connection(connection, self->bus_name_.c_str(),
                                                                G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                                                on_name_lost, self.get(), nullptr));
    // Also catches a watcher that starts after us, or one that restarts.
    self->watcher_ =
        BusNameWatch(g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    on_watcher_appeared, on_watcher_vanished, self.get(), nullptr));
    return self;
}

// Builds a flat menu, one child of the root per entry in the given order. A failure may leave it
// half built; create() then discards the whole object.
Result<void> StatusNotifierItem::export_menu(const platform::TrayMenu& menu) {
    menu_root_ = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    if (!menu_root_) return fail("cannot make the tray menu");
    for (const platform::TrayMenuItem& entry : menu.items) {
        const auto owned = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
        DbusmenuMenuitem* item = owned.get();
        if (item == nullptr) return fail("cannot make the tray menu item " + entry.id);
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        dbusmenu_menuitem_child_append(menu_root_.get(), item);  // the parent takes its own reference
        // The raw pointer stays valid as long as menu_root_ holds the child, and on_item_activated
        // compares it to find the id.
        menu_items_.push_back(MenuEntry{
            item, entry.id,
            SignalConnection(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this)});
    }
    menu_server_ = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(kMenuPath));
    if (!menu_server_) return fail("cannot export the tray menu");
    dbusmenu_server_set_root(menu_server_.get(), menu_root_.get());
    return {};
}

// Reached from the name, from the watcher and from the retry timer. Whichever of name and watcher
// comes first returns here, and the second one sends. Calls that return early are not counted as
// attempts.
void StatusNotifierItem::try_register() {
    if (!name_owned_ || !watcher_present_) return;
    ++register_attempts_;
    // The reply's type is left open: an answer without an error counts as taken.
    g_dbus_connection_call(bus_.connection.get(), kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, registering_.get(), on_registered, this);
}

// Ends one attempt in one of three ways: cancelled, a new try armed, or the outcome reported. The
// owner hears nothing while tries remain.
void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    const auto reply =
        GVariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    const bool taken = static_cast<bool>(reply);
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` is gone
    auto* self = static_cast<StatusNotifierItem*>(data);
    // A watcher may take its name before its object is exported; ask again a few times.
    if (!taken && self->watcher_present_ && self->register_attempts_ < kRegisterAttempts && !self->retry_) {
        // After the first refusal register_attempts_ is 1 and the timer starts; after the
        // twentieth it is 20, the test fails and false is reported.
        self->retry_ = SourceId(g_timeout_add(kRegisterRetryMs, on_retry, self));
        return;
    }
    guarded("the tray item's registration", [&] {
        if (self->callbacks_.registered) self->callbacks_.registered(taken);
    });
}

gboolean StatusNotifierItem::on_retry(gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Emptied here because on_registered arms a new timer only while retry_ is empty.
    self->retry_.take();  // ends itself
    self->try_register();
    return G_SOURCE_REMOVE;
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_owned_ = true;
    self->try_register();
}

void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    // Also called when the bus goes away; without our name no host can reach the item.
    auto* self = static_cast<StatusNotifierItem*>(data);
    // A retry still pending then stops in try_register without sending. Getting the name back
    // starts again from on_name_acquired.
    self->name_owned_ = false;
    guarded("the tray item's lost name", [&] {
        if (self->callbacks_.registered) self->callbacks_.registered(false);
    });
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_present_ = true;
    // Each watcher that appears gets the full number of attempts, whatever the one before it used
    // up.
    self->register_attempts_ = 0;
    self->try_register();
}

// GLib also calls this soon after the watch starts if no watcher is there, so the owner learns
// early that nothing holds the item. A call still in flight may report false a second time.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_present_ = false;
    self->retry_.reset();
    guarded("the tray item's vanished watcher", [&] {
        if (self->callbacks_.registered) self->callbacks_.registered(false);
    });
}

void StatusNotifierItem::on_item_activated(DbusmenuMenuitem* item, guint /*timestamp*/, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    guarded("the tray item's menu choice", [&] {
        for (const MenuEntry& entry : self->menu_items_) {
            if (entry.item != item) continue;
            // Copied, so the handler's argument does not point into menu_items_ while it runs.
            const std::string chosen = entry.id;
            if (self->callbacks_.menu_choice) self->callbacks_.menu_choice(chosen);
            return;
        }
    });
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Answer first: what the click does (showing a window, a menu) must not keep the host waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    guarded("the tray item's method call", [&] {
        const std::string name = method;
        // Its arguments are an integer and a string, which the "(ii)" below cannot read, so it has
        // to leave first.
        if (name == "Scroll") return;
        gint32 x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        // A callback that is not set falls through the chain and nothing happens; the host has its
        // answer already.
        if (name == "Activate" && self->callbacks_.activate)
            self->callbacks_.activate(x, y);
        else if (name == "ContextMenu" && self->callbacks_.context_menu)
            self->callbacks_.context_menu(x, y);
        else if (name == "SecondaryActivate" && self->callbacks_.secondary_activate) {
            self->callbacks_.secondary_activate(x, y);
        }
    });
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* property, GError** error, gpointer data) {
    const auto* self = static_cast<const StatusNotifierItem*>(data);
    GVariant* value = guarded("the tray item's property", static_cast<GVariant*>(nullptr),
                              [&] { return self->property(property, error); });
    // The bus wants an error with every missing value.
    if (value == nullptr && error != nullptr && *error == nullptr) {
        // property() sets its own error for an unknown name, and a GError must not be set over
        // another, so this one fills in only where none was set.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "cannot read %s", property);
    }
    return value;
}

// Builds a fresh value on each read, as a floating reference that GDBus takes over.
GVariant* StatusNotifierItem::property(const std::string& name, GError** error) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(id_.c_str());
    if (name == "Title") return g_variant_new_string(title_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (name == "IconPixmap") {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        // The list holds a single image. The pixels are copied into the value, four bytes each: a
        // 22 by 22 icon sends 1936 bytes.
        g_variant_builder_add(&pixmaps, "(ii@ay)", icon_width_, icon_height_,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap_.data(), pixmap_.size(), 1));
        return g_variant_builder_end(&pixmaps);
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
    if (name == "ToolTip") {
        // The tooltip text goes in the third field, the title; "@" inserts the ready-made array as
        // it is.
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip_.c_str(), "");
    }
    // Tells the host that the item is more than a menu, so a primary click should come as
    // Activate.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Must be the path where export_menu put the menu server.
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    // GDBus turns undeclared names away itself, so this catches a property declared in
    // kIntrospection but not handled above.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name.c_str());
    return nullptr;
}

}  // namespace cvn::backend::linux
