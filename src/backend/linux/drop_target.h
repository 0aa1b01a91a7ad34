#pragma once
// Reports files dragged in from other programs over the web view: enter with their paths, over,
// drop, leave. The drag still reaches the engine, so the page's own drag and drop handlers see it
// move as the engine hands drags to pages. The engine no longer gives a page the files of a drop
// from another program, so a drop that names local files is taken from it here and its paths are
// handed on, for the page to get the files another way; the engine's own use of what was dropped,
// opening it in place of the page, is refused (see `opens_drop`). Drags that start inside the
// page, and drags without a URI list, are not reported.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/linux/glib_ptr.h"
#include "platform/drag_drop_event.h"

namespace cvn::backend::linux {

// Main thread: the local files of a drop taken from the engine, and where it was, in the view's
// logical pixels.
using DroppedPathsHandler = std::function<void(std::vector<std::string> paths, int x, int y)>;

class DropTarget {
public:
    DropTarget(GtkWidget* view, platform::DragDropHandler handler, DroppedPathsHandler on_paths);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Whether a top-level navigation to `uri` is the engine opening something dropped on the view:
    // a file, or a URI of the drop just made.
    bool opens_drop(std::string_view uri) const;

private:
    static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                        guint time, gpointer self);
    static void on_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean on_leave_idle(gpointer self);

    bool ours(GdkDragContext* context) const { return context != nullptr && context == context_.get(); }
    void track(GdkDragContext* context);
    void reset();
    void report(platform::DragDropKind kind, bool with_paths);
    void dropped();

    GtkWidget* view_;
    platform::DragDropHandler handler_;
    DroppedPathsHandler on_paths_;
    GObjectPtr<GdkDragContext> context_;  // while a drag is ours
    bool have_data_ = false;
    bool entered_ = false;
    bool dropping_ = false;
    std::vector<std::string> paths_;
    std::vector<std::string> uris_;
    int x_ = 0, y_ = 0;  // logical pixels, widget-relative
    // What the last drop carried, and when (monotonic microseconds).
    std::vector<std::string> dropped_uris_;
    gint64 dropped_at_ = 0;
    // After all their callbacks read, so they go first.
    SourceId leave_source_;
    std::vector<SignalConnection> signals_;
};

}  // namespace cvn::backend::linux
