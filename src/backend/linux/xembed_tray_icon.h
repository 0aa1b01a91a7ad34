#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "backend/linux/glib_ptr.h"
#include "base/error.h"
#include "platform/tray_icon.h"

namespace cvn::backend::linux {

// The tray icon for desktops without a StatusNotifierItem host: an icon embedded in an XEmbed
// system tray. Without such a tray it simply is not seen.
class XEmbedTrayIcon {
public:
    // Every press and release over the icon, with the toolkit event behind it (to open a menu from).
    using Callback = std::function<void(const platform::TrayEvent&, const GdkEvent*)>;

    static Result<std::unique_ptr<XEmbedTrayIcon>> create(const platform::RgbaImage& icon, const std::string& tooltip,
                                                          Callback on_event);
    ~XEmbedTrayIcon();
    XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
    XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

    void set_visible(bool visible);
    // Whether a system tray holds the icon now.
    bool embedded() const;

private:
    explicit XEmbedTrayIcon(Callback on_event) : on_event_(std::move(on_event)) {}
    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);

    Callback on_event_;
    GObjectPtr<GObject> icon_;          // a GtkStatusIcon
    SignalConnection press_, release_;  // after what they call, so they go first
};

}  // namespace cvn::backend::linux
