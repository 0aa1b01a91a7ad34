// Where links asked to open in a new window go.

#include "webview/new_window_policy.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

TEST(NewWindowPolicy, NewTabGesturesGoToTheDefaultHandlerOtherRequestsGetAWindow) {
    using enum NewWindowRoute;
    struct Case {
        NewWindowRequest request;
        NewWindowRoute route;
    };
    const Case cases[] = {
        {{"https://elsewhere.example/", true, 1, false, false}, window},   // a "_blank" link clicked
        {{"https://elsewhere.example/", false, 0, false, false}, window},  // window.open from a timer
        {{"https://elsewhere.example/", true, 2, false, false}, default_handler},
        {{"http://elsewhere.example/", true, 1, true, false}, default_handler},
        {{"HTTPS://elsewhere.example/", true, 1, false, true}, default_handler},
        // Only a person's middle click counts as one.
        {{"https://elsewhere.example/", false, 2, false, false}, window},
        {{"mailto:a@example.com", true, 1, false, false}, default_handler},
        {{"tel:+15550100", true, 2, false, false}, default_handler},
        {{"mailto:a@example.com", false, 0, false, false}, nowhere},
        {{"about:blank", false, 0, false, false}, window},
        {{"about:blank", true, 2, false, false}, window},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route_new_window(c.request), c.route) << c.request.url << " button " << c.request.mouse_button;
    }
}

TEST(NewWindowPolicy, TheMenuOpensWebLinksInAWindowAndMailAndPhoneLinksInTheirPrograms) {
    using enum NewWindowRoute;
    const std::pair<const char*, NewWindowRoute> cases[] = {
        {"https://elsewhere.example/a", window},   {"http://localhost:8443/", window},
        {"mailto:a@example.com", default_handler}, {"TEL:+15550100", default_handler},
        {"ftp://elsewhere.example/f", nowhere},    {"javascript:alert(1)", nowhere},
        {"file:///etc/passwd", nowhere},           {"", nowhere},
    };
    for (const auto& [url, route] : cases) EXPECT_EQ(route_menu_new_window(url), route) << url;
}

TEST(NewWindowPolicy, OnlyWhatIsFetchedCanBeDownloaded) {
    const std::pair<const char*, bool> cases[] = {
        {"https://localhost:8443/report.pdf", true},
        {"http://x.example/", true},
        {"data:text/plain,x", true},
        {"blob:https://localhost:8443/1", true},
        {"mailto:a@example.com", false},
        {"tel:+15550100", false},
        {"javascript:void(0)", false},
        {"about:blank", false},
        {"ftp://x.example/f", false},
        {"no scheme", false},
    };
    for (const auto& [url, downloadable] : cases) EXPECT_EQ(link_downloadable(url), downloadable) << url;
}

}  // namespace
}  // namespace cvn::webview
