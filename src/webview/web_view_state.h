#pragma once

namespace cvn::webview {

// Not created → created (engine, view, settings, handlers, schemes, scripts) → showing documents
// (the first document committed) → destroyed (page close or window destroyed). Never backwards.
enum class WebViewState { not_created, created, showing_documents, destroyed };

constexpr WebViewState advance(WebViewState current, WebViewState next) { return next > current ? next : current; }

}  // namespace cvn::webview
