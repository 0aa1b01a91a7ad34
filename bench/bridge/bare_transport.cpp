#include "bare_transport.h"

#include <string>

namespace cvn::bench {
namespace {

// The context cannot drop a scheme, so the counters live as long as the process.
std::size_t request_count = 0;
std::size_t preflight_count = 0;
std::size_t header_count = 0;  // read so the reads are kept

// Reads the whole body, the way any handler that takes a payload must, and answers with its length.
void on_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
    ++request_count;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const bool preflight = method != nullptr && g_strcmp0(method, "OPTIONS") == 0;
    if (preflight) ++preflight_count;
    gssize received = 0;
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        GOutputStream* sink = g_memory_output_stream_new_resizable();
        received = g_output_stream_splice(sink, body,
                                          static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                                G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                          nullptr, nullptr);
        g_object_unref(sink);
        g_object_unref(body);
    }
    const std::string text = preflight ? std::string() : std::to_string(received < 0 ? 0 : received);
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    if (preflight) {
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    } else {
        soup_message_headers_append(headers, "Content-Type", "application/json");
        webkit_uri_scheme_response_set_content_type(response, "application/json");
    }
    if (g_str_has_prefix(webkit_uri_scheme_request_get_path(request), "/plugin")) {
        // Read as the bridge must read its requests' headers; the engine makes the header list on
        // the first ask, which a handler that reads none never pays for.
        if (SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request)) {
            for (const char* name : {"Cvn-Invoke-Key", "Origin", "Cvn-Callback", "Cvn-Error"}) {
                if (soup_message_headers_get_one(asked, name) != nullptr) ++header_count;
            }
        }
        // Answered with the headers the bridge's answers carry.
        soup_message_headers_append(headers, "Cvn-Status", "ok");
        soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Cvn-Status");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// A script world of its own that sends the bare scheme request shaped like the bridge's for the
// page and hands the answer back, both as events on the window: the bridge's two-world design
// without the bridge.
constexpr const char* kWorld = "cvn-bench";
constexpr const char* kWorldScript = R"((() => {
  const shaped = { 'Cvn-Callback': '4294967295', 'Cvn-Error': '4294967295', 'Cvn-Invoke-Key': 'xxxxxxxxxxxxxxxxxxxx' };
  const json = Object.assign({ 'Content-Type': 'application/json' }, shaped);
  const bytes = Object.assign({ 'Content-Type': 'application/octet-stream' }, shaped);
  // "<id>" asks with an empty JSON object; { id, body } with raw bytes, as a view.
  window.addEventListener('bench:request', event => {
    event.stopImmediatePropagation();
    const detail = event.detail;
    const raw = typeof detail !== 'string';
    const id = raw ? detail.id : detail;
    const init = { method: 'POST', headers: raw ? bytes : json, body: raw ? detail.body : '{}' };
    fetch('bench://localhost/plugin%3Anotification%7Cis_permission_granted', init).then(response => {
      const status = response.headers.get('Cvn-Status');
      response.headers.get('Content-Type');
      return response.text().then(text => window.dispatchEvent(
        new CustomEvent('bench:answer', { detail: id + '\n' + status + '\n' + text })));
    });
  }, true);
})();)";

bool all_digits(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!g_ascii_isdigit(*c)) return false;
    }
    return true;
}

}  // namespace

BareTransport::BareTransport(WebKitWebView* view)
    : view_(view), content_(webkit_web_view_get_user_content_manager(view)) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, kBareScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Treated like the bridge's own scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, kBareScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBareScheme);

    const std::string signal = std::string("script-message-received::") + kBareMessageHandler;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(content_, kBareMessageHandler);
    const std::string replied = std::string("script-message-with-reply-received::") + kBareReplyHandler;
    g_signal_connect(content_, replied.c_str(), G_CALLBACK(on_message_with_reply), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBareReplyHandler, nullptr);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(kWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

BareTransport::~BareTransport() {
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, kBareMessageHandler);
    webkit_user_content_manager_unregister_script_message_handler(content_, kBareReplyHandler);
}

std::size_t BareTransport::requests() { return request_count; }
std::size_t BareTransport::preflights() { return preflight_count; }

void BareTransport::on_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<BareTransport*>(data);
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    // "N" is answered with a call that names the request only; "vN" with one shaped like the
    // bridge's answers, which name the request and carry a value; "fN" by calling one fixed
    // function with the identifier and the value's JSON text as its arguments.
    const char kind = text != nullptr && (text[0] == 'v' || text[0] == 'f') ? text[0] : '\0';
    const char* id = kind != '\0' ? text + 1 : text;
    if (all_digits(id) && kind == 'f') {
        static constexpr std::string_view kBody = "window.benchReply(id, JSON.parse(value))";
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert_value(&arguments, "id", g_variant_new_double(g_ascii_strtod(id, nullptr)));
        g_variant_dict_insert_value(&arguments, "value", g_variant_new_string("null"));
        webkit_web_view_call_async_javascript_function(self->view_, kBody.data(), static_cast<gssize>(kBody.size()),
                                                       g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    } else if (all_digits(id)) {
        const std::string script = std::string("window.benchReply(") + id + (kind == 'v' ? ", null)" : ")");
        webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    g_free(text);
}

gboolean BareTransport::on_message_with_reply(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                              WebKitScriptMessageReply* reply, gpointer /*data*/) {
    // Answered with a text, as the bridge's replies are; the page reads it as JSON.
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "null");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

}  // namespace cvn::bench
