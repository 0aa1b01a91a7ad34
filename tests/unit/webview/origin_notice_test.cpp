// The bar shown above a page that is not the service's.

#include "webview/origin_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::webview {
namespace {

TEST(OriginNotice, ShowsTheOriginOfEveryPageButTheServicesAndTheProgramsOwn) {
    const std::string service = "https://localhost:8443";
    const std::string long_data = "data:text/html," + std::string(kLongestAddressShown - 15, 'x');
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://localhost:8443/mail", std::nullopt},
        {"https://localhost:8443/x?y#z", std::nullopt},
        {"cvn://localhost/index.html", std::nullopt},
        {"", std::nullopt},
        {"https://localhost:8444/phish.html", "https://localhost:8444"},
        {"http://localhost:8443/mail", "http://localhost:8443"},
        {"https://elsewhere.example/session/expired", "https://elsewhere.example"},
        {"https://user:secret@elsewhere.example:8080/", "https://elsewhere.example:8080"},
        {"about:blank", "about:blank"},
        // Shown whole at the length, by its scheme one past it.
        {long_data, long_data},
        {long_data + "x", "data:"},
    };
    ASSERT_EQ(long_data.size(), kLongestAddressShown);
    for (const auto& [url, shown] : cases) EXPECT_EQ(origin_to_show(url, service), shown) << url;
}

TEST(OriginNotice, TheButtonSaysWhereItGoes) {
    EXPECT_EQ(back_to_service_label("corvinelle mail"), "Back to corvinelle mail");
}

}  // namespace
}  // namespace cvn::webview
