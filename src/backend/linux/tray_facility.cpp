// The tray on this desktop: a StatusNotifierItem while a watcher holds it, otherwise an XEmbed tray
// icon, so there is a handle on the program either way. With neither, the program still runs.

#include "backend/linux/tray_facility.h"

#include <gio/gio.h>

#include <memory>

#include "backend/linux/glib_ptr.h"
#include "backend/linux/status_notifier_item.h"
#include "backend/linux/tray_pixmap.h"
#include "backend/linux/tray_popup_menu.h"
#include "backend/linux/xembed_tray_icon.h"

namespace cvn::backend::linux {
namespace {

constexpr int kWatcherTimeoutMs = 500;

bool watcher_has_host() {
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    const auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
        bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherTimeoutMs, nullptr, error.out()));
    if (!reply) return false;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    const auto value = GVariantPtr::adopt(boxed);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

class DesktopTrayIcon final : public platform::TrayIcon {
public:
    explicit DesktopTrayIcon(platform::TrayIconDescription description) : description_(std::move(description)) {}

    Result<void> start() {
        // A malformed image fails here, before any backend reads past its pixels.
        if (auto pixmap = tray_pixmap_argb32(description_.icon); !pixmap) return std::unexpected(pixmap.error());
        popup_ = std::make_unique<TrayPopupMenu>(description_.menu, [this](const std::string& id) { choose(id); });

        auto embedded = XEmbedTrayIcon::create(
            description_.icon, description_.tooltip,
            [this](const platform::TrayEvent& event, const GdkEvent* trigger) { deliver(event, trigger); });
        if (embedded) embedded_ = std::move(*embedded);

        StatusNotifierItem::Callbacks callbacks;
        callbacks.activate = [this](int x, int y) { deliver(click(platform::MouseButton::left, x, y), nullptr); };
        callbacks.context_menu = [this](int x, int y) { deliver(click(platform::MouseButton::right, x, y), nullptr); };
        callbacks.secondary_activate = [this](int x, int y) {
            deliver(click(platform::MouseButton::middle, x, y), nullptr);
        };
        callbacks.menu_choice = [this](const std::string& id) { choose(id); };
        callbacks.registered = [this](bool registered) {
            registered_ = registered;
            if (embedded_) embedded_->set_visible(!registered);
        };
        auto item = StatusNotifierItem::create(description_, std::move(callbacks));
        if (item) {
            item_ = std::move(*item);
        } else if (embedded_) {
            embedded_->set_visible(true);  // no session bus: the embedded icon is all there is
        } else {
            return std::unexpected(item.error());
        }
        return {};
    }

    std::string_view id() const override { return description_.id; }

    // A watcher that took the item shows it only while a host draws it; asked when it matters, it
    // costs one round trip on the session bus.
    bool shown() const override {
        if (embedded_ && embedded_->embedded()) return true;
        return item_ && registered_ && watcher_has_host();
    }

private:
    static platform::TrayEvent click(platform::MouseButton button, int x, int y) {
        platform::TrayEvent event;
        event.button = button;
        event.state = platform::ButtonState::up;
        event.x = x;
        event.y = y;
        return event;
    }

    // The handler first, then the menu, as a tray does it: a released right button (or left, when
    // the menu opens on left click) opens the menu at the pointer.
    void deliver(const platform::TrayEvent& event, const GdkEvent* trigger) {
        if (description_.on_tray_event) description_.on_tray_event(event);
        const bool opens_menu = event.kind == platform::TrayEventKind::click &&
                                event.state == platform::ButtonState::up &&
                                (event.button == platform::MouseButton::right ||
                                 (event.button == platform::MouseButton::left && description_.menu_on_left_click));
        if (opens_menu && popup_) popup_->popup(trigger, event.x, event.y);
    }

    void choose(const std::string& id) {
        if (description_.on_menu_event) description_.on_menu_event(platform::TrayMenuEvent{id});
    }

    platform::TrayIconDescription description_;
    std::unique_ptr<TrayPopupMenu> popup_;
    std::unique_ptr<XEmbedTrayIcon> embedded_;
    std::unique_ptr<StatusNotifierItem> item_;
    bool registered_ = false;
};

class DesktopTrayFacility final : public platform::TrayFacility {
public:
    Result<std::unique_ptr<platform::TrayIcon>> create_tray_icon(platform::TrayIconDescription description) override {
        auto icon = std::make_unique<DesktopTrayIcon>(std::move(description));
        if (auto ok = icon->start(); !ok) return std::unexpected(ok.error());
        return std::unique_ptr<platform::TrayIcon>(std::move(icon));
    }
};

}  // namespace

platform::TrayFacility& desktop_tray_facility() {
    static DesktopTrayFacility facility;
    return facility;
}

}  // namespace cvn::backend::linux
