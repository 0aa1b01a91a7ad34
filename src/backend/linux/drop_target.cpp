#include "backend/linux/drop_target.h"

#include <utility>

namespace cvn::backend::linux {
namespace {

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

DropTarget::DropTarget(GtkWidget* view, webview::DragDropHandler handler) : view_(view), handler_(std::move(handler)) {
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
}

DropTarget::~DropTarget() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (leave_source_ != 0) g_source_remove(leave_source_);
    if (context_ != nullptr) g_object_unref(context_);
}

void DropTarget::track(GdkDragContext* context) {
    reset();
    context_ = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void DropTarget::reset() {
    if (leave_source_ != 0) g_source_remove(std::exchange(leave_source_, 0));
    if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
    data_requested_ = have_data_ = entered_ = dropping_ = false;
    paths_.clear();
}

void DropTarget::report(webview::DragDropKind kind, bool with_paths) {
    if (!handler_) return;
    const int scale = gtk_widget_get_scale_factor(view_);
    webview::DragDropEvent event{kind, with_paths ? paths_ : std::vector<std::string>{}, 0, 0};
    if (kind != webview::DragDropKind::leave) {
        event.x = x_ * scale;
        event.y = y_ * scale;
    }
    handler_(event);
}

gboolean DropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) {
        if (!external_uri_drag(context)) return FALSE;  // the engine's own drag
        self->track(context);
    }
    if (self->leave_source_ != 0) g_source_remove(std::exchange(self->leave_source_, 0));
    self->x_ = x;
    self->y_ = y;
    if (!self->data_requested_) {
        self->data_requested_ = true;
        gtk_drag_get_data(widget, context, uri_list(), time);
    }
    if (self->entered_) self->report(webview::DragDropKind::over, false);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;  // the engine never sees it
}

gboolean DropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) return FALSE;
    if (self->leave_source_ != 0) g_source_remove(std::exchange(self->leave_source_, 0));
    self->x_ = x;
    self->y_ = y;
    self->dropping_ = true;
    self->drop_time_ = time;
    if (self->have_data_) {
        self->report(webview::DragDropKind::drop, true);
        gtk_drag_finish(context, TRUE, FALSE, time);
        self->reset();
    } else if (!self->data_requested_) {
        self->data_requested_ = true;
        gtk_drag_get_data(widget, context, uri_list(), time);
    }
    return TRUE;
}

void DropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint /*x*/, gint /*y*/, GtkSelectionData* selection,
                         guint /*info*/, guint /*time*/, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    self->have_data_ = true;
    self->paths_.clear();
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            // Only local files are reported; other URIs in the list are not paths.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                self->paths_.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    if (!self->entered_) {
        self->entered_ = true;
        self->report(webview::DragDropKind::enter, true);
    }
    if (self->dropping_) {
        self->report(webview::DragDropKind::drop, true);
        gtk_drag_finish(context, TRUE, FALSE, self->drop_time_);
        self->reset();
    }
}

void DropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint /*time*/, gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    if (!self->ours(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // A drop is announced by a leave first; only a leave that no drop follows is one.
    if (self->leave_source_ == 0) self->leave_source_ = g_idle_add(on_leave_idle, self);
}

gboolean DropTarget::on_leave_idle(gpointer data) {
    auto* self = static_cast<DropTarget*>(data);
    self->leave_source_ = 0;
    if (self->dropping_) return G_SOURCE_REMOVE;
    if (self->entered_) self->report(webview::DragDropKind::leave, false);
    self->reset();
    return G_SOURCE_REMOVE;
}

}  // namespace cvn::backend::linux
