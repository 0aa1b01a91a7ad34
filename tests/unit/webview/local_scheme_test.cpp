#include "webview/local_scheme.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "platform/bridge_endpoint.h"
#include "support/fake_backend.h"

namespace cvn::webview {
namespace {

std::optional<std::string> header(const platform::HttpResponse& response, std::string_view name) {
    std::optional<std::string> found;
    int count = 0;
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            found = value;
            ++count;
        }
    }
    EXPECT_LE(count, 1) << name;
    return found;
}

// The custom form puts the scheme itself in front of "localhost"; the subdomain form moves it into
// the host name, and the flag then picks http or https.
TEST(LocalScheme, OriginForEachUrlForm) {
    EXPECT_EQ(scheme_origin("cvn", SchemeUrlForm::custom_scheme, false), "cvn://localhost");
    EXPECT_EQ(scheme_origin("cvn", SchemeUrlForm::localhost_subdomain, false), "http://cvn.localhost");
    EXPECT_EQ(scheme_origin("ipc", SchemeUrlForm::localhost_subdomain, true), "https://ipc.localhost");
}

TEST(LocalScheme, EveryPathServesTheConnectingPageWithTheLocalOrigin) {
    testing::FakeBackend backend;
    const config::Config config = config::build_config(backend).value();
    for (std::string url : {"cvn://localhost/", "cvn://localhost/mail", "cvn://localhost/x", "cvn://localhost/a%20b"}) {
        const platform::HttpResponse response =
            local_asset_response(config, platform::HttpRequest{"GET", url, {}, {}}, "cvn://localhost");
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "cvn://localhost") << url;
        EXPECT_EQ(header(response, "Content-Type"), "text/html") << url;
        EXPECT_FALSE(header(response, "Content-Security-Policy")) << url;
        EXPECT_NE(response.body.find("Connecting to "), std::string::npos) << url;
    }
}

TEST(LocalScheme, PolicyHeaderOnlyWhenConfigured) {
    testing::FakeBackend backend;
    config::Config config = config::build_config(backend).value();
    config.content_security_policy = "default-src 'self'";
    const platform::HttpResponse response =
        local_asset_response(config, platform::HttpRequest{"GET", "cvn://localhost/", {}, {}}, "http://cvn.localhost");
    EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://cvn.localhost");
}

TEST(BridgeEndpoint, StandInAnswersEveryRequestWithAPlainError) {
    // From the head, so no body is read for it.
    platform::UnavailableBridge bridge;
    std::optional<platform::HttpResponse> answer;
    EXPECT_FALSE(bridge.on_request_head(platform::HttpRequest{"POST", "ipc://localhost/plugin%3Ax%7Cy", {}, {}},
                                        platform::PendingBody::unread, {},
                                        [&](platform::HttpResponse r) { answer = std::move(r); }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, platform::kBridgeUnavailableText);
    EXPECT_EQ(header(*answer, "Content-Type"), "text/plain");
}

TEST(HttpRequest, HeadersIgnoreCase) {
    platform::HttpRequest request{
        "POST", "ipc://localhost/", {{"Content-Type", "application/json"}, {"origin", "x"}}, ""};
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("Origin"), "x");
    EXPECT_FALSE(request.header("Cvn-Callback"));
}

}  // namespace
}  // namespace cvn::webview
