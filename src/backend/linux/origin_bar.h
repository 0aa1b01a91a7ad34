#pragma once
// A strip above a page that names where the page is from, for windows that have no address bar:
// the main window while it shows a page off the service, and every window a page opens. Its
// button, when it has one, goes back to the service. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

class OriginBar {
public:
    // `back_label` empty: a bar without a button.
    OriginBar(const std::string& back_label, std::function<void()> on_back);
    OriginBar(const OriginBar&) = delete;
    OriginBar& operator=(const OriginBar&) = delete;
    ~OriginBar() = default;

    // Holds its own reference: the bar outlives a container that drops it.
    GtkWidget* widget() const { return bar_.get(); }
    // Shows `origin`, or hides the bar for nothing.
    void show(const std::optional<std::string>& origin);

private:
    static void on_clicked(GtkButton* button, gpointer self);

    std::function<void()> on_back_;
    GObjectPtr<GtkWidget> bar_;
    GtkWidget* label_ = nullptr;   // in bar_
    GtkWidget* button_ = nullptr;  // in bar_, or none
    SignalConnection clicked_;     // reads on_back_, so goes first
};

}  // namespace cvn::backend::linux
