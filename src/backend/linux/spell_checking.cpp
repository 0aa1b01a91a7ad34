#include "backend/linux/spell_checking.h"

#include <vector>

#include "webview/spell_languages.h"

namespace cvn::backend::linux {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    enable_spell_checking(context, names);
}

void enable_spell_checking(WebKitWebContext* context, std::span<const std::string> locale_names) {
    const std::vector<std::string> languages = webview::spell_languages(locale_names);
    // Holds bare pointers into the strings of `languages`, which must stay unchanged until the
    // call below; the closing null marks the end, even with no languages.
    std::vector<const gchar*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    // The engine keeps those of the languages it has a dictionary for.
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

namespace {

// Only a key that writes text: a shortcut may move the focus elsewhere (Ctrl+F to the find bar),
// and keys typed after it must not wait behind the dictionaries meanwhile.
bool writes_text(const GdkEventKey& key) {
    constexpr guint kShortcutModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    return (key.state & kShortcutModifiers) == 0 && gdk_keyval_to_unicode(key.keyval) != 0;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer /*data*/) {
    WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(widget));
    if (writes_text(*event) && !webkit_web_context_get_spell_checking_enabled(context)) {
        enable_spell_checking(context);
    }
    return FALSE;  // the key goes on to the page
}

}  // namespace

void check_spelling_once_typed(WebKitWebView* view) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace cvn::backend::linux
