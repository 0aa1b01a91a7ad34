/*
 * Pins the configuration that build_config produces to literal values, so a changed setting fails
 * here. Most Config tests read one shared configuration, while the icon test builds its own for
 * each metric because the decoded size depends on what the fake backend reports. The rest call the
 * helpers for version parsing, icon size and pixel conversion directly with small inputs.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <set>

#include "config/build_settings.h"
#include "config/icon_pixels.h"
#include "support/fake_backend.h"

namespace cvn::config {
namespace {

// The configuration is built once, on the first call, and the backend is constructed before it and
// destroyed after it. The returned reference stays valid through the tests, which lets them
// compare addresses inside it.
const Config& shipped() {
    static testing::FakeBackend backend;
    static const Config config = build_config(backend).value();
    return config;
}

TEST(Config, Identity) {
    const Config& c = shipped();
    EXPECT_EQ(c.product_name, "corvinelle mail");
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.semantic_version, (SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_EQ(c.identifier, "com.corvinelle.mail");
    EXPECT_EQ(c.service_host, build::kServiceHost);
    EXPECT_EQ(c.package.package_name, "corvinelle-mail");
    EXPECT_EQ(c.package.product_name, "corvinelle mail");
    EXPECT_EQ(c.package.version, "1.0.0");
    EXPECT_EQ(c.package.authors, "");
    EXPECT_EQ(c.package.description, "");
    EXPECT_EQ(c.start_url.href(), "https://" + c.service_host + "/mail");
    EXPECT_EQ(c.start_url.pathname(), "/mail");
    EXPECT_EQ(c.bridge_pattern, "brownfield");
    EXPECT_FALSE(c.content_security_policy);
    EXPECT_FALSE(c.freeze_prototype);
    EXPECT_EQ(c.page_api_scripts.size(), 3U);
}

TEST(Config, TheOneWindow) {
    ASSERT_EQ(shipped().windows.size(), 1U);
    const WindowConfig& w = shipped().windows[0];
    // The lookup has to return the element stored in the vector, not a copy, and it matches by
    // exact case: "Main" gives a null pointer.
    EXPECT_EQ(shipped().window("main"), &w);
    EXPECT_EQ(shipped().window("Main"), nullptr);
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, shipped().start_url.href());
    EXPECT_EQ(w.title, "corvinelle mail");
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 820);
    EXPECT_EQ(w.min_width, 380);
    EXPECT_EQ(w.min_height, 560);
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
    EXPECT_TRUE(w.center && w.visible && w.focus && w.focusable);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.shadow);
    EXPECT_FALSE(w.transparent || w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom);
    EXPECT_FALSE(w.skip_taskbar || w.content_protected || w.incognito || w.use_https_scheme);
    // The same colour as the #050507 background of the connecting page, fully opaque.
    EXPECT_EQ(w.background_color, (Rgba{5, 5, 7, 255}));
    EXPECT_FALSE(w.theme || w.devtools);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.javascript_disabled);
    EXPECT_TRUE(w.general_autofill_enabled);
    EXPECT_FALSE(w.browser_extensions_enabled || w.no_redirection_bitmap);
    EXPECT_FALSE(w.user_agent || w.additional_browser_args || w.proxy_url || w.data_directory ||
                 w.background_throttling);
}

TEST(Config, CapabilityTables) {
    const CapabilityTables& t = shipped().capability;
    // The size is asserted first because the fixed indices and the slice of 19 below would run
    // past the end of a shorter table.
    ASSERT_GE(t.allowed.size(), 19U);
    EXPECT_EQ(t.allowed.front().first, "plugin:notification|batch");
    EXPECT_EQ(t.allowed[9].first, "plugin:notification|notify");
    EXPECT_EQ(t.allowed[18].first, "plugin:opener|reveal_item_in_dir");
    // A test build grants its test commands after the product's, to the test pages alone.
    const std::vector product(t.allowed.begin(), t.allowed.begin() + 19);
    // Whatever follows the first 19 counts as a test grant. The next check works both ways:
    // without the flag there must be none, with it at least one.
    const std::vector tests(t.allowed.begin() + 19, t.allowed.end());
    EXPECT_EQ(tests.empty(), !build::kTestCapability);
    for (const auto& [command, entries] : tests) {
        // Exactly one entry for each, and no local one, whereas a product command has a local and
        // a remote entry.
        EXPECT_EQ(entries, (std::vector<AllowedCommandEntry>{
                               {{ExecutionContext::Kind::remote, "https://" + shipped().service_host + "/__test/*"},
                                {"main"},
                                {},
                                {}}}))
            << command;
    }
    // A command listed twice would still fill the slice of 19 but leave fewer than 19 names in the
    // set.
    std::set<std::string> unique;
    for (const auto& [command, entries] : product) {
        unique.insert(command);
        // Asserted, since the code below indexes both entries, and their order is fixed: local
        // first, then remote.
        ASSERT_EQ(entries.size(), 2U) << command;
        EXPECT_EQ(entries[0].context.kind, ExecutionContext::Kind::local);
        EXPECT_EQ(entries[1].context,
                  (ExecutionContext{ExecutionContext::Kind::remote, "https://" + shipped().service_host + "/*"}));
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
            EXPECT_TRUE(entry.webviews.empty());
            EXPECT_FALSE(entry.scope);
        }
    }
    EXPECT_EQ(unique.size(), 19U);
    EXPECT_TRUE(t.denied.empty());
    EXPECT_TRUE(t.command_scopes.empty());
    EXPECT_FALSE(t.has_app_command_permissions);
    ASSERT_EQ(t.service_scopes.size(), 1U);
    const ScopeLists& opener = t.service_scopes.at("opener");
    // Scope entries are compared as raw JSON text, so their spelling and order count.
    EXPECT_EQ(opener.allow, (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                                      R"({"url":"http://*"})", R"({"url":"https://*"})"}));
    EXPECT_TRUE(opener.deny.empty());
}

TEST(Config, EveryLocalPathGivesTheConnectingPage) {
    const Config& c = shipped();
    const auto page = c.local_asset("/index.html");
    ASSERT_TRUE(page);
    // The empty string, paths without a leading slash and names that match no file all give this
    // page, so an unknown path is not an error.
    for (const char* path : {"", "/", "/mail", "/index.html", "/x/y", "index", "/x.html"}) {
        EXPECT_EQ(c.local_asset(path), page) << path;
    }
    const std::string text(*page);
    EXPECT_TRUE(text.starts_with("<!doctype html><meta charset=\"utf-8\"><title>corvinelle mail</title>"));
    EXPECT_NE(text.find("background:#050507"), std::string::npos);
    EXPECT_NE(text.find("color:#8a8a99"), std::string::npos);
    EXPECT_NE(text.find("font:15px system-ui"), std::string::npos);
    EXPECT_NE(text.find("<p>Connecting to " + c.service_host + "\u2026</p>"), std::string::npos);
    // location.replace leaves no history entry, so going back does not return to the connecting
    // page.
    EXPECT_NE(text.find("location.replace(\"" + c.start_url.href() + "\")"), std::string::npos);
}

TEST(Config, DefaultWindowIconIsDecodedAtTheLargeIconSizeFromTheSixStoredImages) {
    // A metric of 0 falls back to 32, and 48 is used as it is. Each round has a fresh backend, so
    // the recorded sizes belong to that round alone.
    for (auto [metric, size] : {std::pair{0, 32}, {48, 48}}) {
        testing::FakeBackend backend;
        backend.metric = metric;
        const Config config = build_config(backend).value();
        EXPECT_EQ(backend.decoded_size, size);
        EXPECT_EQ(backend.stored_sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
        ASSERT_TRUE(config.default_window_icon);
        EXPECT_EQ(config.default_window_icon->width, size);
    }
}

TEST(Config, LargeIconMetricBelowOneFallsBackTo32) {
    // 1 is the smallest metric taken as given; 0 and -4 both become 32.
    for (auto [metric, size] : {std::pair{0, 32}, {-4, 32}, {1, 1}, {48, 48}}) EXPECT_EQ(large_icon_size(metric), size);
}

TEST(Config, SemanticVersionParsing) {
    EXPECT_EQ(parse_semantic_version("1.0.0"), (SemanticVersion{1, 0, 0, "", ""}));
    // Splits into 2, 10 and 3, then "rc.1" after the hyphen and "abc" after the plus; neither
    // separator is kept.
    EXPECT_EQ(parse_semantic_version("2.10.3-rc.1+abc"), (SemanticVersion{2, 10, 3, "rc.1", "abc"}));
    // All three numbers are required. Empty parts, letters, a sign and text that follows without a
    // separator are refused.
    for (const char* bad : {"", "1", "1.0", "1.0.", "1..0", "a.b.c", "1.0.0x", "-1.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
}

TEST(IconPixels, SwapsToRgbaAndKeepsItsOwnAlpha) {
    // Two pixels in blue, green, red, alpha order. The 128 in the second shows that the image has
    // alpha of its own, so the first stays at 0 and no mask is needed.
    const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 128};
    auto image = rgba_from_bgra(2, 1, bgra, {});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 128}));
}

TEST(IconPixels, TakesTransparencyFromTheMaskWhenThereIsNoAlpha) {
    const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 0};
    // Both alphas are 0, so the mask decides: its black first pixel becomes opaque (255), its
    // white second one transparent (0).
    const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 255, 255, 255, 0};
    auto image = rgba_from_bgra(2, 1, bgra, mask);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(IconPixels, ShortBuffersAreErrors) {
    // Two by two pixels need 16 bytes, and this is one short. A width of zero is an error too,
    // even though no bytes would be needed.
    const std::vector<std::uint8_t> bgra(4 * 4 - 1);
    EXPECT_FALSE(rgba_from_bgra(2, 2, bgra, {}));
    EXPECT_FALSE(rgba_from_bgra(1, 1, std::vector<std::uint8_t>(4, 0), {}));  // no alpha and no mask
    EXPECT_FALSE(rgba_from_bgra(0, 1, {}, {}));
}

}  // namespace
}  // namespace cvn::config
