/*
 * Builds the ordered list of scripts that run at the start of each document. script_sources()
 * fills in what the configuration knows; once the shim, bridge and service scripts have been added
 * to the same structure, document_start_scripts() turns it into the final list. On the way it
 * fills the labels into the metadata template, joins the bridge's parts into one bundle and wraps
 * each plugin script in a function. The order is part of the contract, since later scripts may
 * rely on what earlier ones set up.
 */
#include "webview/document_scripts.h"

#include "base/json.h"
#include "base/tokens.h"
#include "config/config.h"
#include "page_scripts.h"

namespace cvn::webview {
namespace {

constexpr std::string_view kWindowToken = "__CVN_WINDOW_LABEL__";
constexpr std::string_view kWebviewToken = "__CVN_WEBVIEW_LABEL__";

// The result carries its own quotes and escapes, so a label holding a quote stays one string
// literal in the script.
std::string json_string(std::string_view text) { return base::to_json(base::JsonValue(std::string(text))); }

}  // namespace

platform::DocumentScriptSources script_sources(const config::Config& config, const config::WindowConfig& window) {
    platform::DocumentScriptSources sources;
    sources.window_label = window.label;
    sources.webview_label = window.label;
    sources.freeze_prototype = config.freeze_prototype;
    for (const config::PageScript& script : config.page_api_scripts) sources.api_scripts.push_back(script.text);
    return sources;
}

std::string window_metadata_script(std::string_view window_label, std::string_view webview_label) {
    // A label is never mistaken for a token.
    return base::fill_tokens(scripts::kWebviewWindowMetadata,
                             {{kWindowToken, json_string(window_label)}, {kWebviewToken, json_string(webview_label)}});
}

std::string initialisation_bundle(const platform::BridgeScripts& bridge, bool freeze_prototype) {
    std::string bundle(kBundleOpening);
    bundle += '\n';
    // Freezing goes first, so the bridge parts below already run with an Object.prototype that
    // can't be changed.
    if (freeze_prototype) {
        bundle += kFreezePrototype;
        bundle += '\n';
    }
    for (std::string_view part :
         {bridge.pattern_declaration, bridge.pattern_dispatch, std::string_view(bridge.core), bridge.event_dispatch}) {
        if (part.empty()) continue;
        bundle += part;
        // The line break keeps a part that ends in a line comment from swallowing the next part or
        // the closing.
        bundle += '\n';
    }
    bundle += kBundleClosing;
    return bundle;
}

// The function gives each plugin a scope of its own, so its var and function declarations don't
// become globals that clash with another plugin's.
std::string wrap_plugin_script(std::string_view script) {
    std::string wrapped(kPluginOpening);
    wrapped += script;
    wrapped += kPluginClosing;
    return wrapped;
}

std::vector<platform::DocumentScript> document_start_scripts(const platform::DocumentScriptSources& sources) {
    std::vector<platform::DocumentScript> list;
    auto add = [&list](std::string text) {
        if (!text.empty()) list.push_back(platform::DocumentScript{std::move(text), false});
    };
    add(std::string(sources.message_shim));
    add(std::string(scripts::kWebviewDesktopMarker));
    add(sources.bridge.invoke);
    add(window_metadata_script(sources.window_label, sources.webview_label));
    add(initialisation_bundle(sources.bridge, sources.freeze_prototype));
    for (std::string_view script : sources.service_scripts) {
        // Emptiness must be tested before wrapping: the wrapper turns an empty script into
        // non-empty text, which add() would keep.
        if (!script.empty()) add(wrap_plugin_script(script));
    }
    for (const std::string& script : sources.bridge.builtin_plugins) {
        if (!script.empty()) add(wrap_plugin_script(script));
    }
    for (std::string_view script : sources.api_scripts) add(std::string(script));
    for (const platform::DocumentScript& script : sources.window_scripts) {
        // Copied whole rather than passed through add(), which would replace the script's own
        // second field with false.
        if (!script.text.empty()) list.push_back(script);
    }
    return list;
}

}  // namespace cvn::webview
