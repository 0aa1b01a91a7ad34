#include "webview/document_scripts.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "page_scripts.h"

namespace cvn::webview {
namespace {

std::vector<std::string> texts(const std::vector<platform::DocumentScript>& scripts) {
    std::vector<std::string> out;
    for (const auto& s : scripts) out.push_back(s.text);
    return out;
}

TEST(DocumentScripts, FixedOrderAndWrapping) {
    platform::DocumentScriptSources sources;
    sources.message_shim = "SHIM";
    sources.window_label = "main";
    sources.webview_label = "main";
    sources.bridge.invoke = "INVOKE";
    sources.bridge.pattern_declaration = "PATTERN";
    sources.bridge.pattern_dispatch = "DISPATCH";
    sources.bridge.core = "CORE";
    sources.bridge.event_dispatch = "EVENTS";
    sources.bridge.builtin_plugins = {"PATH", "", "WINDOW"};
    sources.service_scripts = {"", "NOTIFY", "OPENER"};  // the first service has no script
    sources.api_scripts = {"API", "NOTIFY_API"};
    sources.window_scripts = {platform::DocumentScript{"OWN", true}};

    const auto list = document_start_scripts(sources);
    const std::vector<std::string> expected = {
        "SHIM",
        std::string(scripts::kWebviewDesktopMarker),
        "INVOKE",
        window_metadata_script("main", "main"),
        ";(function () {\nPATTERN\nDISPATCH\nCORE\nEVENTS\n})()",
        "(function () { NOTIFY })();",
        "(function () { OPENER })();",
        "(function () { PATH })();",
        "(function () { WINDOW })();",
        "API",
        "NOTIFY_API",
        "OWN",
    };
    EXPECT_EQ(texts(list), expected);
    EXPECT_TRUE(list.back().main_frame_only);
}

TEST(DocumentScripts, BundleFreezesThePrototypeOnlyWhenAsked) {
    platform::BridgeScripts bridge;
    EXPECT_EQ(initialisation_bundle(bridge, false), ";(function () {\n})()");
    bridge.core = "CORE";
    const std::string frozen = initialisation_bundle(bridge, true);
    EXPECT_EQ(frozen, ";(function () {\nObject.freeze(Object.prototype)\nCORE\n})()");
}

TEST(DocumentScripts, MetadataWritesLabelsAsJsonStrings) {
    // The second label holds a quote, a backslash and text that looks like a placeholder. The
    // first two must be escaped, and the last must survive as it stands instead of being replaced
    // by the window's label.
    const std::string script = window_metadata_script("main", "we\"ird\\__CVN_WINDOW_LABEL__");
    EXPECT_NE(script.find("currentWindow: { label: \"main\" }"), std::string::npos) << script;
    EXPECT_NE(script.find("currentWebview: { label: \"we\\\"ird\\\\__CVN_WINDOW_LABEL__\" }"), std::string::npos)
        << script;
}

TEST(DocumentScripts, SourcesFromTheShippedConfiguration) {
    config::Config config;
    config.page_api_scripts = {config::PageScript{"A", false}, config::PageScript{"B", false}};
    config::WindowConfig window;
    window.label = "main";
    const platform::DocumentScriptSources sources = script_sources(config, window);
    EXPECT_EQ(sources.window_label, "main");
    EXPECT_EQ(sources.webview_label, "main");
    EXPECT_FALSE(sources.freeze_prototype);
    EXPECT_EQ(sources.api_scripts, (std::vector<std::string_view>{"A", "B"}));
}

}  // namespace
}  // namespace cvn::webview
