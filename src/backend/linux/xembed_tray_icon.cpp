#include "backend/linux/xembed_tray_icon.h"

#include <optional>

#include "backend/linux/callback_guard.h"

// GtkStatusIcon is the toolkit's own XEmbed tray client. It is deprecated, but it is the one that
// works with the trays of older desktops, which is all it is used for here.
#define CVN_BEGIN_STATUS_ICON G_GNUC_BEGIN_IGNORE_DEPRECATIONS
#define CVN_END_STATUS_ICON G_GNUC_END_IGNORE_DEPRECATIONS

namespace cvn::backend::linux {
namespace {

std::optional<platform::MouseButton> button_of(guint button) {
    switch (button) {
        case GDK_BUTTON_PRIMARY:
            return platform::MouseButton::left;
        case GDK_BUTTON_MIDDLE:
            return platform::MouseButton::middle;
        case GDK_BUTTON_SECONDARY:
            return platform::MouseButton::right;
        default:
            return std::nullopt;
    }
}

}  // namespace

Result<std::unique_ptr<XEmbedTrayIcon>> XEmbedTrayIcon::create(const platform::RgbaImage& icon,
                                                               const std::string& tooltip, Callback on_event) {
    // The pixbuf keeps its own copy of the pixels.
    const auto bytes = GBytesPtr::adopt(g_bytes_new(icon.pixels.data(), icon.pixels.size()));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    if (!pixbuf) return fail("the tray icon image could not be made");

    std::unique_ptr<XEmbedTrayIcon> self(new XEmbedTrayIcon(std::move(on_event)));
    CVN_BEGIN_STATUS_ICON
    GtkStatusIcon* status = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    if (status == nullptr) return fail("the embedded tray icon could not be made");
    self->icon_ = GObjectPtr<GObject>::adopt(G_OBJECT(status));
    gtk_status_icon_set_tooltip_text(status, tooltip.c_str());
    gtk_status_icon_set_title(status, tooltip.c_str());
    gtk_status_icon_set_visible(status, FALSE);
    CVN_END_STATUS_ICON
    self->press_ = SignalConnection(status, "button-press-event", G_CALLBACK(on_button), self.get());
    self->release_ = SignalConnection(status, "button-release-event", G_CALLBACK(on_button), self.get());
    return self;
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    if (icon_) set_visible(false);
}

bool XEmbedTrayIcon::embedded() const {
    CVN_BEGIN_STATUS_ICON
    return gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon_.get())) != FALSE;
    CVN_END_STATUS_ICON
}

void XEmbedTrayIcon::set_visible(bool visible) {
    CVN_BEGIN_STATUS_ICON
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_.get()), visible);
    CVN_END_STATUS_ICON
}

// Handles presses and releases itself (returning TRUE), so the toolkit's own "activate" and menu on
// press never happen; whoever receives the release decides about the menu.
gboolean XEmbedTrayIcon::on_button(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<XEmbedTrayIcon*>(data);
    return guarded("the tray icon's button", TRUE, [&]() -> gboolean {
        const auto button = button_of(event->button);
        if (!button) return FALSE;
        platform::TrayEvent tray;
        tray.button = *button;
        tray.x = static_cast<int>(event->x_root);
        tray.y = static_cast<int>(event->y_root);
        switch (event->type) {
            case GDK_BUTTON_PRESS:
                tray.state = platform::ButtonState::down;
                break;
            case GDK_2BUTTON_PRESS:
                tray.kind = platform::TrayEventKind::double_click;
                tray.state = platform::ButtonState::down;
                break;
            case GDK_BUTTON_RELEASE:
                tray.state = platform::ButtonState::up;
                break;
            default:
                return TRUE;  // triple clicks mean nothing here
        }
        if (self->on_event_) self->on_event_(tray, reinterpret_cast<const GdkEvent*>(event));
        return TRUE;
    });
}

}  // namespace cvn::backend::linux
