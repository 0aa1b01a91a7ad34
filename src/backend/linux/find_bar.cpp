/*
 * Runs the find bar over WebKit's find controller, which answers later through signals. Opening
 * the bar or editing its text starts a fresh search, which zeroes the count and the place;
 * found-text and counted-matches then fill them in and redraw the label. A step goes to the engine
 * at once and is mirrored in the place kept here, or queued until the count is known. The bar uses
 * the view's own controller, so it must be destroyed before the view.
 */
#include "backend/linux/find_bar.h"

#include <string>
#include <utility>

namespace cvn::backend::linux {
namespace {

// Wrap-around has to agree with find_step: without it the engine would stop at the last match
// while the label went back to 1.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint kMostMatches = 1000;

GtkWidget* step_button(const char* icon, const char* name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, name);
    atk_object_set_name(gtk_widget_get_accessible(button), name);  // not the icon's name
    gtk_widget_set_can_focus(button, FALSE);                       // the entry keeps the keys
    return button;
}

}  // namespace

std::string find_count_text(unsigned selected, unsigned matches) {
    // on_found can set the place to 1 while the count is still 0, and that pair gives an empty
    // label; 0 and 0, as on_not_found leaves them, gives "No matches".
    if (matches == 0) return selected == 0 ? "No matches" : "";  // found, not yet counted
    if (selected == 0) return {};
    return std::to_string(selected) + " of " + std::to_string(matches);
}

// With 5 matches, forward from 5 gives 1 and back from 1 gives 5. A place of 0, or one past the
// count, is taken as none selected: forward enters at 1, back at the last match.
unsigned find_step(unsigned selected, unsigned matches, bool forward) {
    if (matches == 0) return 0;
    if (selected == 0 || selected > matches) return forward ? 1 : matches;
    if (forward) return selected == matches ? 1 : selected + 1;
    return selected == 1 ? matches : selected - 1;
}

FindBar::FindBar(WebKitWebView* view) : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
    bar_ = GObjectPtr<GtkWidget>::sink(gtk_search_bar_new());
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    entry_ = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
    count_ = gtk_label_new(nullptr);
    GtkWidget* previous = step_button("go-up-symbolic", "Previous match");
    GtkWidget* next = step_button("go-down-symbolic", "Next match");
    GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(steps), GTK_STYLE_CLASS_LINKED);
    gtk_box_pack_start(GTK_BOX(steps), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(steps), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), steps, FALSE, FALSE, 0);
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
    signals_.emplace_back(previous, "clicked", G_CALLBACK(on_previous), this);
    signals_.emplace_back(next, "clicked", G_CALLBACK(on_next), this);
    signals_.emplace_back(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(on_mode), this);
    signals_.emplace_back(controller_, "found-text", G_CALLBACK(on_found), this);
    signals_.emplace_back(controller_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
    signals_.emplace_back(controller_, "counted-matches", G_CALLBACK(on_counted), this);
}

FindBar::~FindBar() {
    // Handlers go first, so that ending the search cannot call back into a half-destroyed bar.
    signals_.clear();
    webkit_find_controller_search_finish(controller_);
}

void FindBar::open() {
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    // Called outright, since reopening with the same text changes nothing in the entry and so
    // emits no search-changed.
    search();
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    // The old count, place and queued steps belong to the previous text and must not be applied to
    // the answers for this one.
    matches_ = 0;
    selected_ = 0;
    steps_.clear();
    if (text == nullptr || *text == '\0') {
        webkit_find_controller_search_finish(controller_);
        gtk_label_set_text(GTK_LABEL(count_), "");
        return;
    }
    // The engine's own count of a search is that of the matches it selected (one), so the matches
    // are counted apart; the selected one's place is kept here, as the engine never tells it.
    webkit_find_controller_count_matches(controller_, text, kFindOptions, kMostMatches);
    webkit_find_controller_search(controller_, text, kFindOptions, kMostMatches);
}

void FindBar::step(bool forward) {
    // The entry emits search-changed after a short delay, so Enter can come before any search;
    // there is then no match to step from, and the search itself selects the first.
    if (webkit_find_controller_get_search_text(controller_) == nullptr) return search();
    if (matches_ == 0) {
        steps_.push_back(forward);  // taken once the matches are counted
    } else {
        // The place moves before the engine answers; the found-text that follows finds it nonzero
        // and leaves it alone.
        selected_ = find_step(selected_, matches_, forward);
        show_count();
    }
    if (forward) {
        webkit_find_controller_search_next(controller_);
    } else {
        webkit_find_controller_search_previous(controller_);
    }
}

void FindBar::show_count() { gtk_label_set_text(GTK_LABEL(count_), find_count_text(selected_, matches_).c_str()); }

void FindBar::on_changed(GtkSearchEntry* /*entry*/, gpointer data) { static_cast<FindBar*>(data)->search(); }

void FindBar::on_next(GtkWidget* /*entry*/, gpointer data) { static_cast<FindBar*>(data)->step(true); }

void FindBar::on_previous(GtkWidget* /*entry*/, gpointer data) { static_cast<FindBar*>(data)->step(false); }

// Runs before the entry's own key handling. Returning TRUE for Shift+Enter keeps the entry from
// also emitting "activate", which would step forward again.
gboolean FindBar::on_key(GtkWidget* entry, GdkEventKey* event, gpointer data) {
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
    on_previous(entry, data);
    return TRUE;
}

// Closed with Escape or its button: the highlights go and the page has the keys again.
void FindBar::on_mode(GObject* /*bar*/, GParamSpec* /*property*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    // The property changes on opening too, and only closing needs the clean-up.
    if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(self->bar_.get()))) return;
    webkit_find_controller_search_finish(self->controller_);
    self->matches_ = 0;
    self->selected_ = 0;
    self->steps_.clear();
    gtk_label_set_text(GTK_LABEL(self->count_), "");
    gtk_widget_grab_focus(GTK_WIDGET(self->view_));
}

// A new search's first match.
void FindBar::on_found(WebKitFindController* /*controller*/, guint /*count*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    // Steps emit found-text as well, so the place is set only when there is none yet.
    if (self->selected_ == 0) self->selected_ = 1;
    self->show_count();
}

void FindBar::on_not_found(WebKitFindController* /*controller*/, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    self->matches_ = 0;
    self->selected_ = 0;
    self->steps_.clear();
    self->show_count();
}

// May come before or after found-text; whichever is first sets the place to 1. Queued steps are
// then replayed: two forward steps with a count of 5 go from 1 to 3.
void FindBar::on_counted(WebKitFindController* /*controller*/, guint count, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    self->matches_ = count;
    if (self->selected_ == 0 && count > 0) self->selected_ = 1;
    for (const bool forward : std::exchange(self->steps_, {})) {
        self->selected_ = find_step(self->selected_, count, forward);
    }
    // A count of 0 brings the place down to 0 as well, so the label reads "No matches".
    if (self->selected_ > count) self->selected_ = count;
    self->show_count();
}

}  // namespace cvn::backend::linux
