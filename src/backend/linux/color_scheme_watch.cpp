/*
 * Decides between the light and dark variant and keeps the toolkit and the subscribers in step
 * with it. The facts from GTK and from the settings portal are collected in one record, and a
 * single routine turns that record into a choice, so each callback just updates its own field and
 * runs the routine again. GTK is read at once, while the portal answers later through the main
 * loop and may then change the first choice.
 */
#include "backend/linux/color_scheme_watch.h"

#include <optional>
#include <utility>
#include <vector>

#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// A portal that is slow to start leaves the window in the dark variant meanwhile.
constexpr int kPortalTimeoutMs = 3000;

// The portal's value, which older portals wrap in a second variant.
std::optional<std::uint32_t> scheme_of(GVariant* value) {
    // A reference of its own lets the loop replace `held` while the caller keeps `value`. A reply
    // holding <<uint32 1>> goes round twice, once for each wrapper, and ends at 1.
    auto held = GVariantPtr::retain(value);
    while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
        held = GVariantPtr::adopt(g_variant_get_variant(held.get()));
    }
    // Null or a value of another type counts as no word from the portal, and since the callers
    // assign the result, it also wipes an earlier scheme.
    if (!held || !g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(held.get());
}

std::string theme_name(GtkSettings* settings) {
    gchar* name = nullptr;
    // g_object_get hands out a copy of the string, which `owned` frees once the returned
    // std::string has been built.
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const GCharPtr owned(name);
    return name != nullptr ? name : "";
}

}  // namespace

ColorSchemeWatch& ColorSchemeWatch::instance() {
    static auto* watch = new ColorSchemeWatch();  // never destroyed: its handlers run until the process ends
    return *watch;
}

ColorSchemeWatch::ColorSchemeWatch() {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        // The desktop's own preference, before this program sets its own.
        gboolean prefer_dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
        desktop_.gtk_prefers_dark = prefer_dark != FALSE;
        desktop_.gtk_theme = theme_name(settings);
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_name), this);
    }
    // Settles a choice from GTK alone, so theme() has an answer before the bus is opened.
    apply();
    bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return;
    // Subscribed before the Read below, so that a change made between the two is still heard.
    g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kAppearance,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
    g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, on_read, this);
}

void ColorSchemeWatch::apply() {
    const platform::Theme theme = webview::choose_theme(desktop_);
    if (GtkSettings* settings = gtk_settings_get_default()) {
        // The comparison's bool is promoted to int in the variable arguments, which is the type
        // gboolean has.
        g_object_set(settings, "gtk-application-prefer-dark-theme", theme == platform::Theme::dark, nullptr);
    }
    // GTK is written every time, but listeners hear only a real change.
    if (theme == theme_) return;
    theme_ = theme;
    // Called from a copy, because a listener may subscribe or reset a subscription, which alters
    // the map.
    std::vector<Listener> listeners;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    for (const Listener& listener : listeners) guarded("the desktop's theme", [&] { listener(theme); });
}

ColorSchemeWatch::Subscription ColorSchemeWatch::subscribe(Listener listener) {
    // Ids start at 1, leaving 0 for an empty Subscription. The caller must keep the result, as
    // destroying it removes the listener.
    const int id = next_id_++;
    listeners_.emplace(id, std::move(listener));
    return Subscription(id);
}

void ColorSchemeWatch::Subscription::reset() {
    if (id_ != 0) instance().listeners_.erase(std::exchange(id_, 0));
}

void ColorSchemeWatch::on_theme_name(GObject* settings, GParamSpec* /*property*/, gpointer data) {
    auto* self = static_cast<ColorSchemeWatch*>(data);
    guarded("the desktop's theme", [&] {
        self->desktop_.gtk_theme = theme_name(GTK_SETTINGS(settings));
        self->apply();
    });
}

void ColorSchemeWatch::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ColorSchemeWatch*>(data);
    // No portal, or one without the setting: the GTK setting stands.
    auto reply = GVariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!reply) return;
    guarded("the desktop's colour scheme", [&] {
        auto value = GVariantPtr::adopt(g_variant_get_child_value(reply.get(), 0));
        self->desktop_.portal_scheme = scheme_of(value.get());
        self->apply();
    });
}

void ColorSchemeWatch::on_setting_changed(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                                          const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                                          gpointer data) {
    auto* self = static_cast<ColorSchemeWatch*>(data);
    // Checked first because g_variant_get requires the format to match the value's type.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* raw = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &raw);
    // "v" gives a new reference, adopted before the early return so that it is released on either
    // path; the "&s" strings are borrowed from `parameters`.
    auto value = GVariantPtr::adopt(raw);
    if (g_strcmp0(space, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) return;
    guarded("the desktop's colour scheme", [&] {
        self->desktop_.portal_scheme = scheme_of(value.get());
        self->apply();
    });
}

}  // namespace cvn::backend::linux
