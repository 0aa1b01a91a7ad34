#pragma once
// Find in page: a bar above the web view with a search entry, which match is selected of how many
// ("2 of 5"), and buttons to the one before and the next, driving the engine's find controller.
// Enter and Ctrl+G go to the next match, Shift+Enter and Ctrl+Shift+G to the one before, both
// round past the last; Escape closes the bar and takes the highlights away. Main thread.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

// What the bar says: "No matches", or the selected match's place among them ("2 of 5"); nothing
// while the engine has yet to find the first or to count them.
std::string find_count_text(unsigned selected, unsigned matches);
// The selected match's place after a step forward or back among `matches`, round past either end.
unsigned find_step(unsigned selected, unsigned matches, bool forward);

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
    static void on_counted(WebKitFindController* controller, guint count, gpointer self);
    void search();
    void step(bool forward);
    void show_count();

    WebKitWebView* view_;
    WebKitFindController* controller_;  // the view's own
    GObjectPtr<GtkWidget> bar_;         // a GtkSearchBar
    GtkWidget* entry_ = nullptr;        // inside bar_
    GtkWidget* count_ = nullptr;        // inside bar_
    unsigned matches_ = 0;              // as the engine counted them for the text searched
    unsigned selected_ = 0;             // 1 for the first found, 0 before any
    std::vector<bool> steps_;           // forward or back, asked for before the matches were counted
    std::vector<SignalConnection> signals_;
};

}  // namespace cvn::backend::linux
