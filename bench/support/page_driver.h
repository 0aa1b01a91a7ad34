#pragma once
// What the web view benchmarks share: the product's own window and web view to measure in, and
// the main loop driven while a measurement in the page runs.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "backend/linux/web_kit_view.h"
#include "base/error.h"
#include "rows.h"  // interquartile_range, as the suite's table computes it

namespace cvn::bench {

using Clock = std::chrono::steady_clock;

// Runs the main context until `done` says so or time runs out; true when done. Blocks between
// events, so the engine's requests are served as promptly as by the program's own loop.
bool iterate_until(const std::function<bool()>& done, Clock::duration limit);

// Runs `body` as an async function in the page's main world and returns what it resolves to, as text.
Result<std::string> call_page(WebKitWebView* view, const std::string& body, Clock::duration limit);

// Loads `url` and waits until the page has `window.cvnBench` and has loaded (the first load of the
// service host goes through the view's certificate check and a reload).
Result<void> open_page(backend::linux::WebKitView& view, const std::string& url);

double median(std::vector<double> values);

// Runs `body` on the running main loop with the product's window "main" and its web view as the
// program assembles them (document-start scripts, schemes, the real bridge with the real services
// behind it) showing about:blank, and returns what it returns; 2, after a line on standard error
// naming `program`, when they cannot be made.
int with_product_view(const char* program, const std::function<int(backend::linux::WebKitView& view)>& body);

}  // namespace cvn::bench
