#include "webview/local_scheme.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "support/fake_backend.h"
#include "webview/bridge_endpoint.h"

namespace cvn::webview {
namespace {

std::optional<std::string> header(const HttpResponse& response, std::string_view name) {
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

TEST(LocalScheme, OriginForEachUrlForm) {
    EXPECT_EQ(scheme_origin("cvn", SchemeUrlForm::custom_scheme, false), "cvn://localhost");
    EXPECT_EQ(scheme_origin("cvn", SchemeUrlForm::localhost_subdomain, false), "http://cvn.localhost");
    EXPECT_EQ(scheme_origin("ipc", SchemeUrlForm::localhost_subdomain, true), "https://ipc.localhost");
}

TEST(LocalScheme, EveryPathServesTheConnectingPageWithTheLocalOrigin) {
    testing::FakeBackend backend;
    const config::Config config = config::build_config(backend);
    for (std::string url : {"cvn://localhost/", "cvn://localhost/mail", "cvn://localhost/x", "cvn://localhost/a%20b"}) {
        const HttpResponse response = local_asset_response(config, HttpRequest{"GET", url, {}, {}}, "cvn://localhost");
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "cvn://localhost") << url;
        EXPECT_EQ(header(response, "Content-Type"), "text/html") << url;
        EXPECT_FALSE(header(response, "Content-Security-Policy")) << url;
        EXPECT_NE(response.body.find("Connecting to "), std::string::npos) << url;
    }
}

TEST(LocalScheme, PolicyHeaderOnlyWhenConfigured) {
    testing::FakeBackend backend;
    config::Config config = config::build_config(backend);
    config.content_security_policy = "default-src 'self'";
    const HttpResponse response =
        local_asset_response(config, HttpRequest{"GET", "cvn://localhost/", {}, {}}, "http://cvn.localhost");
    EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://cvn.localhost");
}

TEST(BridgeEndpoint, StandInAnswersEveryRequestWithAPlainError) {
    UnavailableBridge bridge;
    std::optional<HttpResponse> answer;
    bridge.on_request(HttpRequest{"POST", "ipc://localhost/plugin%3Ax%7Cy", {}, "{}"}, {},
                      [&](HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, kBridgeUnavailableText);
    EXPECT_EQ(header(*answer, "Content-Type"), "text/plain");

    // From the head, so no body is read for it.
    std::optional<HttpResponse> from_head;
    EXPECT_FALSE(bridge.on_request_head(HttpRequest{"POST", "ipc://localhost/plugin%3Ax%7Cy", {}, {}},
                                        PendingBody::unread, {}, [&](HttpResponse r) { from_head = std::move(r); }));
    ASSERT_TRUE(from_head);
    EXPECT_EQ(from_head->body, kBridgeUnavailableText);
}

TEST(HttpRequest, HeadersIgnoreCase) {
    HttpRequest request{"POST", "ipc://localhost/", {{"Content-Type", "application/json"}, {"origin", "x"}}, ""};
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("Origin"), "x");
    EXPECT_FALSE(request.header("Cvn-Callback"));
}

}  // namespace
}  // namespace cvn::webview
