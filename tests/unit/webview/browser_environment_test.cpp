#include "webview/browser_environment.h"

#include <gtest/gtest.h>

#include "config/window_config.h"

namespace cvn::webview {
namespace {

config::WindowConfig with_proxy(std::optional<std::string> proxy) {
    config::WindowConfig window;
    window.proxy_url = std::move(proxy);
    return window;
}

TEST(BrowserEnvironment, ShippedWindowGetsAutoplayAndNoProxy) {
    auto environment = browser_environment(config::WindowConfig{}, "de-CH");
    ASSERT_TRUE(environment);
    EXPECT_FALSE(environment->own_arguments);
    EXPECT_TRUE(environment->autoplay_without_gesture);
    EXPECT_FALSE(environment->proxy);
    EXPECT_EQ(environment->language, "de-CH");
}

TEST(BrowserEnvironment, AdditionalArgumentsReplaceEverything) {
    config::WindowConfig window = with_proxy("ftp://ignored.example:21");
    window.additional_browser_args = "--lang=fr";
    auto environment = browser_environment(window, "");
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->own_arguments, "--lang=fr");
    EXPECT_FALSE(environment->autoplay_without_gesture);
    EXPECT_FALSE(environment->proxy);
}

TEST(BrowserEnvironment, ProxyFormsAreAppended) {
    struct Case {
        std::string url, appended;
    };
    for (const Case& c : {Case{"socks5://h.example:1080", " --proxy-server=socks5://h.example:1080"},
                          Case{"http://proxy.example:3128/", " --proxy-server=http://proxy.example:3128"},
                          Case{"http://proxy.example", " --proxy-server=http://proxy.example:80"},
                          Case{"http://proxy.example:80", " --proxy-server=http://proxy.example:80"},
                          Case{"socks5://[::1]:9050", " --proxy-server=socks5://[::1]:9050"}}) {
        auto environment = browser_environment(with_proxy(c.url), "");
        ASSERT_TRUE(environment) << c.url << ": " << environment.error().message;
        ASSERT_TRUE(environment->proxy);
        EXPECT_EQ(" --proxy-server=" + environment->proxy->uri(), c.appended);
    }
}

TEST(BrowserEnvironment, OtherProxiesFailCreation) {
    for (std::string url :
         {"ftp://proxy.example:21", "https://proxy.example:443", "socks4://h:1080", "socks5://h", "not a url"}) {
        auto environment = browser_environment(with_proxy(url), "");
        EXPECT_FALSE(environment) << url;
    }
    EXPECT_NE(browser_environment(with_proxy("ftp://p:21"), "").error().message.find("ftp"), std::string::npos);
}

// Codeset and modifier are cut before the name is judged: "de_CH.UTF-8@euro" becomes "de_CH", then
// "de-CH", while "C.UTF-8" becomes "C" and so gives no language.
TEST(BrowserEnvironment, LocaleNames) {
    EXPECT_EQ(locale_name("en_US.UTF-8"), "en-US");
    EXPECT_EQ(locale_name("de_CH.UTF-8@euro"), "de-CH");
    EXPECT_EQ(locale_name("sr_RS@latin"), "sr-RS");
    EXPECT_EQ(locale_name("fr"), "fr");
    EXPECT_EQ(locale_name("C"), "");
    EXPECT_EQ(locale_name("POSIX"), "");
    EXPECT_EQ(locale_name("C.UTF-8"), "");
}

}  // namespace
}  // namespace cvn::webview
