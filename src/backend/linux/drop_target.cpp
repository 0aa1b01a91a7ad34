#include "backend/linux/drop_target.h"

#include <algorithm>
#include <utility>

#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {
namespace {

// How long after a drop a navigation to one of its URIs counts as the engine opening it: the
// engine asks within a few main-loop turns.
constexpr gint64 kDropNavigationWindow = 5 * G_USEC_PER_SEC;

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that carries a list of URIs.
bool external_uri_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
    }
    return false;
}

}  // namespace

// Connected before the engine's own handlers, which run after these as ever: every handler here
// only looks and lets the signal go on, but for the drop of local files whose list is known.
DropTarget::DropTarget(GtkWidget* view, platform::DragDropHandler handler, DroppedPathsHandler on_paths)
    : view_(view), handler_(std::move(handler)), on_paths_(std::move(on_paths)) {
    signals_.emplace_back(view_, "drag-motion", G_CALLBACK(on_motion), this);
    signals_.emplace_back(view_, "drag-drop", G_CALLBACK(on_drop), this);
    signals_.emplace_back(view_, "drag-data-received", G_CALLBACK(on_data), this);
    signals_.emplace_back(view_, "drag-leave", G_CALLBACK(on_leave), this);
}

bool DropTarget::opens_drop(std::string_view uri) const {
    // The program never shows a local file: only a drop leads there.
    if (uri.size() >= 5 && g_ascii_strncasecmp(uri.data(), "file:", 5) == 0) return true;
    if (dropped_at_ == 0 || g_get_monotonic_time() - dropped_at_ > kDropNavigationWindow) return false;
    return std::find(dropped_uris_.begin(), dropped_uris_.end(), uri) != dropped_uris_.end();
}

void DropTarget::track(GdkDragContext* context) {
    reset();
    context_ = GObjectPtr<GdkDragContext>::retain(context);
}

void DropTarget::reset() {
    leave_source_.reset();
    context_ = {};
    have_data_ = entered_ = dropping_ = false;
    paths_.clear();
    uris_.clear();
}

void DropTarget::report(platform::DragDropKind kind, bool with_paths) {
    if (!handler_) return;
    // Called from the drag's signals, which nothing may unwind into.
    guarded("a drag and drop report", [&] {
        const int scale = gtk_widget_get_scale_factor(view_);
        platform::DragDropEvent event{kind, with_paths ? paths_ : std::vector<std::string>{}, 0, 0};
        if (kind != platform::DragDropKind::leave) {
            event.x = x_ * scale;
            event.y = y_ * scale;
        }
        handler_(event);
    });
}

void DropTarget::dropped() {
    report(platform::DragDropKind::drop, true);
    dropped_uris_ = std::move(uris_);
    dropped_at_ = g_get_monotonic_time();
    reset();
}

gboolean DropTarget::on_motion(GtkWidget* /*widget*/, GdkDragContext* context, gint x, gint y, guint /*time*/,
                               gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) {
        if (!external_uri_drag(context)) return FALSE;  // the engine's own drag
        self->track(context);
    }
    self->leave_source_.reset();
    self->x_ = x;
    self->y_ = y;
    // Enter is reported once the files are known: the engine asks the source for them.
    if (self->entered_) self->report(platform::DragDropKind::over, false);
    return FALSE;
}

gboolean DropTarget::on_drop(GtkWidget* /*widget*/, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) return FALSE;
    self->leave_source_.reset();
    self->x_ = x;
    self->y_ = y;
    self->dropping_ = true;
    if (!self->have_data_) return FALSE;  // the engine asks for the list, and its drop is reported then
    // The engine would give the page the drop without its files: the drop is ours, and the engine
    // has taken the leave that came before it, as the end of the drag over the page.
    const bool take = self->on_paths_ && !self->paths_.empty();
    std::vector<std::string> paths = take ? self->paths_ : std::vector<std::string>{};
    self->dropped();
    if (!take) return FALSE;
    gtk_drag_finish(context, TRUE, FALSE, time);
    guarded("the dropped files", [&] { self->on_paths_(std::move(paths), x, y); });
    return TRUE;
}

void DropTarget::on_data(GtkWidget* /*widget*/, GdkDragContext* context, gint /*x*/, gint /*y*/,
                         GtkSelectionData* selection, guint /*info*/, guint /*time*/, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context) || gtk_selection_data_get_target(selection) != uri_list()) return;
    if (!self->have_data_) {
        self->have_data_ = true;
        if (gchar** uris = gtk_selection_data_get_uris(selection)) {
            guarded("the dropped files", [&] {
                for (gchar** uri = uris; *uri != nullptr; ++uri) {
                    self->uris_.emplace_back(*uri);
                    // Only local files are reported; other URIs in the list are not paths.
                    if (GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr)); path) {
                        self->paths_.emplace_back(path.get());
                    }
                }
            });
            g_strfreev(uris);
        }
    }
    if (!self->entered_) {
        self->entered_ = true;
        self->report(platform::DragDropKind::enter, true);
    }
    if (self->dropping_) self->dropped();
}

void DropTarget::on_leave(GtkWidget* /*widget*/, GdkDragContext* context, guint /*time*/, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) return;
    // A drop is announced by a leave first; only a leave that no drop follows is one.
    if (!self->leave_source_) self->leave_source_ = SourceId(g_idle_add(on_leave_idle, self));
}

gboolean DropTarget::on_leave_idle(gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    self->leave_source_.take();  // ends itself
    if (self->dropping_) return G_SOURCE_REMOVE;
    if (self->entered_) self->report(platform::DragDropKind::leave, false);
    self->reset();
    return G_SOURCE_REMOVE;
}

}  // namespace cvn::backend::linux
