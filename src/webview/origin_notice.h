#pragma once
// The bar above a page that is not the service's: the window has no address bar, so a person
// would otherwise take any page it shows for the service.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cvn::webview {

inline constexpr std::string_view kBackToServicePrefix = "Back to ";
// A top document's address with no host is shown whole up to this length, else by its scheme.
inline constexpr std::size_t kLongestAddressShown = 64;

// What the bar shows for a top document at `url`: its origin ("https://host:port"), or for a URL
// with no host the address itself ("about:blank") or, when longer, its scheme ("data:"); nothing for the service's own
// origin and the program's local pages, which need no bar.
std::optional<std::string> origin_to_show(std::string_view url, std::string_view service_origin);

// The bar's button: "Back to " and the program's name.
std::string back_to_service_label(std::string_view product_name);

}  // namespace cvn::webview
