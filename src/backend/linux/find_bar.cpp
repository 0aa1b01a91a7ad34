/*
 * Builds a search bar for a web view and ties its entry to the view's find controller in both
 * directions. Typing and keys in the entry start or step a search, and the controller's signals
 * come back to set the match label. Closing the bar ends the search. The controller is held as a
 * plain pointer and is used in the destructor, so the view has to outlive this object.
 */
#include "backend/linux/find_bar.h"

#include <string>

namespace cvn::backend::linux {
namespace {

// Wrapping makes next after the last match go on from the first, and previous the other way round.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint kMostMatches = 1000;

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
    // A new widget's reference is floating; sinking it keeps the bar alive here whether or not a
    // container holds it.
    bar_ = GObjectPtr<GtkWidget>::sink(gtk_search_bar_new());
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    entry_ = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
    count_ = gtk_label_new(nullptr);
    gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), count_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(bar_.get()), row);
    // Needed because the entry sits inside a box and is not the bar's direct child, so the bar
    // would not find it by itself.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), GTK_ENTRY(entry_));
    gtk_widget_show_all(row);

    signals_.emplace_back(entry_, "search-changed", G_CALLBACK(on_changed), this);
    signals_.emplace_back(entry_, "activate", G_CALLBACK(on_next), this);
    signals_.emplace_back(entry_, "next-match", G_CALLBACK(on_next), this);
    signals_.emplace_back(entry_, "previous-match", G_CALLBACK(on_previous), this);
    signals_.emplace_back(entry_, "key-press-event", G_CALLBACK(on_key), this);
    signals_.emplace_back(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(on_mode), this);
    signals_.emplace_back(controller_, "found-text", G_CALLBACK(on_found), this);
    signals_.emplace_back(controller_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
    // Disconnected first, so that ending the search cannot call back into an object being
    // destroyed.
    signals_.clear();
    webkit_find_controller_search_finish(controller_);
}

void FindBar::open() {
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    // Called directly because opening does not edit the text, so no "search-changed" can be
    // counted on.
    search();
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    // An empty entry ends the search, so highlights and count of the earlier text do not stay
    // behind.
    if (text == nullptr || *text == '\0') {
        webkit_find_controller_search_finish(controller_);
        show_count("");
        return;
    }
    webkit_find_controller_search(controller_, text, kFindOptions, kMostMatches);
}

void FindBar::show_count(const char* text) { gtk_label_set_text(GTK_LABEL(count_), text); }

void FindBar::on_changed(GtkSearchEntry* /*entry*/, gpointer data) { static_cast<FindBar*>(data)->search(); }

void FindBar::on_next(GtkWidget* /*entry*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    // Without a search text the controller has nothing to step from, so the first search is
    // started instead. This happens when Enter comes before the entry's delayed "search-changed".
    if (webkit_find_controller_get_search_text(self->controller_) == nullptr) return self->search();
    webkit_find_controller_search_next(self->controller_);
}

void FindBar::on_previous(GtkWidget* /*entry*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    if (webkit_find_controller_get_search_text(self->controller_) == nullptr) return self->search();
    webkit_find_controller_search_previous(self->controller_);
}

// Runs before the entry's own key handling. Shift+Enter is consumed with TRUE; plain Enter gets
// FALSE and goes on to become "activate", which steps forward.
gboolean FindBar::on_key(GtkWidget* entry, GdkEventKey* event, gpointer data) {
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
    on_previous(entry, data);
    return TRUE;
}

// Closed with Escape or its button: the highlights go and the page has the keys again.
void FindBar::on_mode(GObject* /*bar*/, GParamSpec* /*property*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    // The property changes on opening too; only closing goes past this line.
    if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(self->bar_.get()))) return;
    webkit_find_controller_search_finish(self->controller_);
    self->show_count("");
    gtk_widget_grab_focus(GTK_WIDGET(self->view_));
}

void FindBar::on_found(WebKitFindController* /*controller*/, guint count, gpointer data) {
    // A count of 1 gives "1 match", 7 gives "7 matches". The label copies the text, so a local
    // string is enough.
    const std::string text = count == 1 ? "1 match" : std::to_string(count) + " matches";
    static_cast<FindBar*>(data)->show_count(text.c_str());
}

void FindBar::on_not_found(WebKitFindController* /*controller*/, gpointer data) {
    static_cast<FindBar*>(data)->show_count("No matches");
}

}  // namespace cvn::backend::linux
