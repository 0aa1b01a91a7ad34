#include "backend/linux/application_load.h"

#include "base/url.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kApplicationLoadKey = "cvn-application-load";
// A reload's mark: the view's address may be gone with its page's process, so the next navigation
// is the reload, whatever its address.
constexpr const char* kAnyAddress = "";

// The engine asks about the address as it serialises it ("https://host" becomes "https://host/").
std::string serialised(std::string_view uri) {
    auto url = base::Url::parse(uri);
    return url ? url->href() : std::string(uri);
}

}  // namespace

void load_as_application(WebKitWebView* view, const std::string& uri) {
    if (uri.empty()) return;  // the engine loads nothing for it, and the mark would be a reload's
    g_object_set_data_full(G_OBJECT(view), kApplicationLoadKey, g_strdup(uri.c_str()), g_free);
    webkit_web_view_load_uri(view, uri.c_str());
}

void reload_as_application(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), kApplicationLoadKey, g_strdup(kAnyAddress), g_free);
    webkit_web_view_reload(view);
}

bool is_application_load(WebKitWebView* view, std::string_view uri) {
    const auto* marked = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kApplicationLoadKey));
    if (marked == nullptr) return false;
    return *marked == '\0' || serialised(uri) == serialised(marked);
}

bool take_application_load(WebKitWebView* view, std::string_view uri) {
    if (!is_application_load(view, uri)) return false;
    g_object_set_data(G_OBJECT(view), kApplicationLoadKey, nullptr);
    return true;
}

}  // namespace cvn::backend::linux
