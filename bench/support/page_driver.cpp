/*
 * Sets up the product's window and web view and runs scripts in its page, turning asynchronous
 * engine calls into blocking ones. with_product_view assembles the view and calls its body from
 * inside the running loop; the body can then use open_page and call_page. Both wait through
 * iterate_until, which keeps turning the main context, because the reply they wait for is
 * delivered there. Failures before the body runs print one line and give 2.
 */
#include "page_driver.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "bridge/bridge.h"
#include "bridge/invoke_key.h"
#include "config/config.h"
#include "platform/backend.h"
#include "services/notification/notification_service.h"
#include "services/opener/opener_service.h"
#include "webview/document_scripts.h"

namespace cvn::bench {
namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
// Bounds when the last probe may start, not when open_page returns: one begun at 59.9 s may still
// take its own 5 s and the 0.1 s pause, about 65 s in all.
constexpr auto kPageTimeout = std::chrono::seconds(60);

// Holds a failure until on_page_call replaces it.
struct PageCall {
    bool finished = false;
    Result<std::string> text = fail("not finished");
};

void on_page_call(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PageCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        call->text = fail(error != nullptr ? error->message : "the page call failed");
        if (error != nullptr) g_error_free(error);
    } else {
        // Conversion follows JavaScript's String(): 42 arrives as "42", and a body that returns
        // nothing as "undefined". Both the text and the value belong to this callback and are
        // released here.
        gchar* text = jsc_value_to_string(value);
        call->text = std::string(text != nullptr ? text : "");
        g_free(text);
        g_object_unref(value);
    }
    call->finished = true;
}

int failed(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 2;
}

}  // namespace

// The timer does more than set the flag: the iteration blocks, so without a source due at the
// limit a quiet context would never wake to notice the time. `done` is asked before each turn and
// once more at the end, so it should be cheap and repeatable.
bool iterate_until(const std::function<bool()>& done, Clock::duration limit) {
    bool expired = false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    const guint timer = g_timeout_add(
        static_cast<guint>(ms),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // The timer points at a local, so it must go before returning; once expired it has already
    // removed itself.
    if (!expired) g_source_remove(timer);
    // Asked again because the last turn may have both fired the timer and met the condition; that
    // counts as done.
    return done();
}

Result<std::string> call_page(WebKitWebView* view, const std::string& body, Clock::duration limit) {
    // Heap-held: a call that times out still writes here when it ends.
    auto* call = new PageCall;
    // No cancellable is passed, so a timeout ends only the waiting and the script may go on
    // running in the page.
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_page_call, call);
    if (!iterate_until([call] { return call->finished; }, limit)) return fail("the page did not answer in time");
    Result<std::string> text = std::move(call->text);
    delete call;
    return text;
}

Result<void> open_page(backend::linux::WebKitView& view, const std::string& url) {
    view.load(url);
    const std::string probe =
        "return typeof window.cvnBench === 'object' && document.readyState === 'complete'"
        " ? location.href : ''";
    const auto deadline = Clock::now() + kPageTimeout;
    while (Clock::now() < deadline) {
        auto href = call_page(WEBKIT_WEB_VIEW(view.widget()), probe, std::chrono::seconds(5));
        if (href && *href == url) return {};
        // A pause of 100 ms that still serves the main context; a plain sleep would hold up the
        // load it waits for.
        iterate_until([] { return false; }, std::chrono::milliseconds(100));
    }
    return fail("the page " + url + " did not load (is the demo service running with the build's certificate?)");
}

// Sorts its own copy. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5; no values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int with_product_view(const char* program, const std::function<int(backend::linux::WebKitView& view)>& body) {
    const auto backend = platform::make_backend();
    auto invoke_key = bridge::generate_invoke_key(*backend);
    if (!invoke_key) return failed(program, invoke_key.error().message);
    auto loop = backend->create_event_loop();
    if (!loop) return failed(program, loop.error().message);
    if (auto opened = (*loop)->open(); !opened) return failed(program, opened.error().message);
    std::optional<config::Config> config;
    // `config` is filled through a reference and read right after, so this relies on the task
    // having ended when the call returns.
    if (auto ok = backend->run_on_thread("config", kConfigThreadStack,
                                         [&] { config = config::build_config(*backend).value(); });
        !ok) {
        return failed(program, ok.error().message);
    }

    // The services and the bridge as the program assembles them.
    services::NotificationService notification;
    services::OpenerService opener;
    bridge::BridgeHost host{
        .plugins = {notification.plugin(), opener.plugin()},
        .diagnostic =
            [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); },
        .post_to_main = [&backend](std::function<void()> task) { backend->post_to_main_later(std::move(task)); },
        .paths = backend->path_syntax(),
        .fill_random = [&backend](std::span<std::uint8_t> out) { return backend->fill_random(out); },
    };
    auto bridge = std::make_shared<bridge::Bridge>(config->capability, std::move(*invoke_key), std::move(host));

    config::WindowConfig window = config->windows.front();
    window.url = "about:blank";  // the benchmark's pages load once its baseline is in place
    platform::WebViewSetup setup;
    setup.scripts = webview::script_sources(*config, window);
    // Set after script_sources, whose result replaces the whole of `scripts`.
    setup.scripts.bridge = bridge->scripts();
    setup.scripts.service_scripts = {notification.page_script(), opener.page_script()};
    setup.bridge = bridge;

    // Stays 2 if no window can be made.
    int code = 2;
    (*loop)->run([&] {
        auto created = (*loop)->create_window(*config, window, std::move(setup), {});
        if (!created) {
            failed(program, created.error().message);
        } else {
            auto* view = dynamic_cast<backend::linux::WebKitView*>((*created)->web_view());
            code = view == nullptr ? failed(program, "the window has no engine web view") : body(*view);
            (*created)->release();
        }
        (*loop)->request_exit(code);
    });
    return code;
}

}  // namespace cvn::bench
