#include "backend/linux/origin_bar.h"

#include "backend/linux/callback_guard.h"

namespace cvn::backend::linux {
namespace {

// The theme's own colours, also where the window around paints a dark background of its own: the
// bar must be read at a glance.
constexpr const char* kBarStyle =
    "#origin-bar { background-color: @theme_bg_color; border-bottom: 1px solid @borders; padding: 4px; }"
    "#origin-bar label { color: @theme_fg_color; }";

void style(GtkWidget* widget) {
    static GtkCssProvider* provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_css_provider_load_from_data(made, kBarStyle, -1, nullptr);
        return made;  // one for the program's life
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

OriginBar::OriginBar(const std::string& back_label, std::function<void()> on_back)
    : on_back_(std::move(on_back)), bar_(GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8))) {
    gtk_widget_set_name(bar_.get(), "origin-bar");
    label_ = gtk_label_new(nullptr);
    // An origin is read, and copied, as it is: never shortened in the middle, where a look-alike
    // host would differ.
    gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_START);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0F);
    gtk_widget_set_can_focus(label_, FALSE);
    gtk_box_pack_start(GTK_BOX(bar_.get()), label_, TRUE, TRUE, 4);
    style(bar_.get());
    style(label_);
    if (!back_label.empty()) {
        button_ = gtk_button_new_with_label(back_label.c_str());
        gtk_box_pack_end(GTK_BOX(bar_.get()), button_, FALSE, FALSE, 0);
        clicked_ = SignalConnection(button_, "clicked", G_CALLBACK(on_clicked), this);
    }
    gtk_widget_show_all(bar_.get());
    gtk_widget_set_no_show_all(bar_.get(), TRUE);  // a window's show_all leaves a hidden bar hidden
    gtk_widget_hide(bar_.get());
}

void OriginBar::show(const std::optional<std::string>& origin) {
    if (!origin) {
        gtk_widget_hide(bar_.get());
        gtk_label_set_text(GTK_LABEL(label_), "");
        return;
    }
    gtk_label_set_text(GTK_LABEL(label_), origin->c_str());
    gtk_widget_show(bar_.get());
}

void OriginBar::on_clicked(GtkButton* /*button*/, gpointer data) {
    auto* self = static_cast<OriginBar*>(data);
    guarded("the origin bar's button", [&] {
        if (self->on_back_) self->on_back_();
    });
}

}  // namespace cvn::backend::linux
