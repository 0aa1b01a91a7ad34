#pragma once
// Find in page: a bar above the web view with a search entry and the number of matches, driving
// the engine's find controller. Enter and Ctrl+G go to the next match, Shift+Enter and
// Ctrl+Shift+G to the one before, Escape closes the bar and takes the highlights away. Main thread.

#include <webkit2/webkit2.h>

#include <vector>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

class FindBar {
public:
    explicit FindBar(WebKitWebView* view);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;
    ~FindBar();

    // The bar's widget, to be packed above the view; it holds its own reference.
    GtkWidget* widget() const { return bar_.get(); }
    // Shows the bar with the entry focused and its text selected, finding it again.
    void open();

private:
    static void on_changed(GtkSearchEntry* entry, gpointer self);
    static void on_next(GtkWidget* entry, gpointer self);
    static void on_previous(GtkWidget* entry, gpointer self);
    static gboolean on_key(GtkWidget* entry, GdkEventKey* event, gpointer self);
    static void on_mode(GObject* bar, GParamSpec* property, gpointer self);
    static void on_found(WebKitFindController* controller, guint count, gpointer self);
    static void on_not_found(WebKitFindController* controller, gpointer self);
    void search();
    void show_count(const char* text);

    WebKitWebView* view_;
    WebKitFindController* controller_;  // the view's own
    GObjectPtr<GtkWidget> bar_;         // a GtkSearchBar
    GtkWidget* entry_ = nullptr;        // inside bar_
    GtkWidget* count_ = nullptr;        // inside bar_
    std::vector<SignalConnection> signals_;
};

}  // namespace cvn::backend::linux
