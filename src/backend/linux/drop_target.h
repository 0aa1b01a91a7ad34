#pragma once
// Keeps files dragged in from other programs away from the engine (which would open them) and
// reports the drag instead. Drags that start inside the page, and drags without files, stay the
// engine's.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "backend/linux/glib_ptr.h"
#include "webview/drag_drop_event.h"

namespace cvn::backend::linux {

class DropTarget {
public:
    DropTarget(GtkWidget* view, webview::DragDropHandler handler);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

private:
    static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                        guint info, guint time, gpointer self);
    static void on_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean on_leave_idle(gpointer self);

    bool ours(GdkDragContext* context) const { return context != nullptr && context == context_.get(); }
    void track(GdkDragContext* context);
    void reset();
    void report(webview::DragDropKind kind, bool with_paths);

    GtkWidget* view_;
    webview::DragDropHandler handler_;
    GObjectPtr<GdkDragContext> context_;  // while a drag is ours
    bool data_requested_ = false;
    bool have_data_ = false;
    bool entered_ = false;
    bool dropping_ = false;
    guint drop_time_ = 0;
    std::vector<std::string> paths_;
    int x_ = 0, y_ = 0;  // logical pixels, widget-relative
    // After all their callbacks read, so they go first.
    SourceId leave_source_;
    std::vector<SignalConnection> signals_;
};

}  // namespace cvn::backend::linux
