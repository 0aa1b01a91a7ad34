#pragma once
// Windows a page opens itself (window.open, links with a target): a plain window of their own
// holding a web view related to the opener's, so it shares the profile and the opener keeps a
// working handle. The application's scripts and bridge are not part of it.

#include <webkit2/webkit2.h>

namespace cvn::backend::linux {

// For the "create" signal of `opener`: a new, not yet shown, view; it gets its window when the
// engine says it is ready to show. Returns a floating reference, as the signal expects.
GtkWidget* create_popup_view(WebKitWebView* opener);

}  // namespace cvn::backend::linux
