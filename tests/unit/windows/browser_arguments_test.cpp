/*
 * Checks the browser argument string built for a window configuration. Each test fills a
 * WindowConfig, passes it through browser_environment and then browser_arguments, and compares the
 * whole text.
 */
#include "backend/windows/browser_arguments.h"

#include <gtest/gtest.h>

#include "config/window_config.h"

namespace cvn::backend::windows {
namespace {

// Proxy options are appended to this text, so their expected parts start with a blank.
constexpr std::string_view kShipped =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

std::string arguments_for(const config::WindowConfig& window) {
    auto environment = webview::browser_environment(window, "de-CH");
    // ASSERT_TRUE would not compile here, as it returns without a value; the fallback below avoids
    // reading an empty result.
    EXPECT_TRUE(environment);
    return environment ? browser_arguments(*environment) : "";
}

TEST(BrowserArguments, ShippedWindowGetsExactlyTheDefaultArguments) {
    EXPECT_EQ(arguments_for(config::WindowConfig{}), kShipped);
    EXPECT_EQ(kTargetBrowserVersion, "145.0.3800.47");
}

TEST(BrowserArguments, AdditionalArgumentsReplaceEverything) {
    config::WindowConfig window;
    // Set as well, to show that custom arguments drop the proxy too.
    window.proxy_url = "ftp://ignored.example:21";
    window.additional_browser_args = "--lang=fr";
    EXPECT_EQ(arguments_for(window), "--lang=fr");
}

TEST(BrowserArguments, ProxyFormsAreAppended) {
    struct Case {
        std::string url, appended;
    };
    // A missing http port becomes 80, a trailing slash goes, and an IPv6 host keeps its brackets.
    for (const Case& c : {Case{"socks5://h.example:1080", " --proxy-server=socks5://h.example:1080"},
                          Case{"http://proxy.example:3128/", " --proxy-server=http://proxy.example:3128"},
                          Case{"http://proxy.example", " --proxy-server=http://proxy.example:80"},
                          Case{"http://proxy.example:80", " --proxy-server=http://proxy.example:80"},
                          Case{"socks5://[::1]:9050", " --proxy-server=socks5://[::1]:9050"}}) {
        config::WindowConfig window;
        window.proxy_url = c.url;
        EXPECT_EQ(arguments_for(window), std::string(kShipped) + c.appended) << c.url;
    }
}

}  // namespace
}  // namespace cvn::backend::windows
