/*
 * Translates between HTTP messages and the bridge's invoke requests and answers.
 * `check_scheme_head` judges the method, web view and headers without needing the body, and gives
 * either a finished response or a `SchemeHead`. `take_scheme_body` then adds the payload and
 * headers to that head, and `check_scheme_request` runs both steps for a request already complete.
 * On the way back, `answer_response` turns a command's answer into a response. Responses built
 * here all pass through `add_cors`, so a page on another origin can read them.
 */
#include "bridge/scheme_request.h"

#include <optional>
#include <string>

#include "base/decimal.h"
#include "base/url.h"

namespace cvn::bridge {
namespace {

using platform::HttpHeaders;
using platform::HttpRequest;
using platform::HttpResponse;

void add_cors(HttpHeaders& headers) {
    headers.emplace_back("Access-Control-Allow-Origin", "*");
    // Without this a cross-origin script could not read the status header, which is what tells an
    // error answer from a good one.
    headers.emplace_back("Access-Control-Expose-Headers", std::string(kStatusHeader));
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_token_char(c)) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The essence ("type/subtype", lower case) of an RFC 9110 media type, or nothing when the text is
// not one. Parameters are checked for shape and otherwise ignored.
std::optional<std::string> media_type_essence(std::string_view text) {
    // For "Application/JSON; charset=utf-8" the part before the semicolon gives
    // "application/json", and the parameter passes because "charset" is a token followed by "=".
    // Without a semicolon `substr` takes the whole text.
    const auto semicolon = text.find(';');
    const std::string_view essence = trim(text.substr(0, semicolon));
    // Splits at the first slash. A slash is not a token character, so "a/b/c" fails on its subtype
    // "b/c".
    const auto slash = essence.find('/');
    if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
        !is_token(essence.substr(slash + 1))) {
        return std::nullopt;
    }
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(';');
        const std::string_view parameter = trim(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        // Empty parameters are tolerated, so a trailing semicolon does no harm.
        if (parameter.empty()) continue;
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !is_token(parameter.substr(0, equals))) return std::nullopt;
    }
    return to_lower(essence);
}

// A header value that JavaScript could have written as a header string.
bool is_string_value(std::string_view value) {
    for (char c : value) {
        // `char` may be signed; without the cast, bytes from 128 up would turn negative and be
        // refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte == 127) return false;
    }
    return true;
}

std::string header_text(std::string_view header, std::string_view rest) {
    return std::string(header) + std::string(rest);
}

// A header that must be there and be a string; its value or the refusal text.
std::variant<std::string_view, std::string> string_header(const HttpRequest& request, std::string_view name) {
    // The variant's alternatives carry the outcome: a `string_view` is the header's value, a
    // `std::string` is the refusal text. Callers test for the string first.
    const auto value = request.header(name);
    if (!value) return "missing " + std::string(name) + " header";
    if (!is_string_value(*value)) return header_text(name, " header value must be a string");
    return *value;
}

// A page sends every request from the same origin, so the last valid one is remembered.
bool is_url(std::string_view text) {
    thread_local std::string last_valid;
    // The emptiness test keeps an empty text from matching before anything has been remembered; it
    // goes to the parser instead. Being thread-local, the memory needs no lock.
    if (!last_valid.empty() && text == last_valid) return true;
    if (!base::Url::parse(text)) return false;
    last_valid = text;
    return true;
}

// The command identifier is the path's decoded text.
std::string command_of(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    // Decoded after the path has been cut out, so an escaped "?" or "#" stays part of the command.
    // "/plugin%3Aa%7Cb" becomes "plugin:a|b".
    return base::percent_decode(path);
}

}  // namespace

std::string_view canonical_url_path(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view rest = url.substr(colon + 1);
    if (rest.starts_with("//")) {
        const auto authority_end = rest.find_first_of("/?#", 2);
        rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    }
    return rest.substr(0, rest.find_first_of("?#"));
}

HttpResponse refusal_response(std::string_view text) {
    HttpResponse response{500, {{"Content-Type", "text/plain"}}, std::string(text)};
    add_cors(response.headers);
    return response;
}

HttpResponse answer_response(InvokeResponse answer) {
    HttpResponse response;
    // A command that fails still answers 200, with "error" in the status header; status 500 is for
    // requests refused before they reach a command.
    response.status = 200;
    response.headers.emplace_back(std::string(kStatusHeader), answer.ok ? "ok" : "error");
    if (auto* bytes = std::get_if<Bytes>(&answer.value)) {
        response.headers.emplace_back("Content-Type", "application/octet-stream");
        response.body = std::move(*bytes).release();
    } else {
        response.headers.emplace_back("Content-Type", "application/json");
        response.body = base::to_json(std::get<base::JsonValue>(answer.value));
    }
    add_cors(response.headers);
    return response;
}

// The order of checks decides which answer a request gets: a preflight is answered even when the
// web view is gone, and a wrong method is reported ahead of any header fault.
HeadCheck check_scheme_head(const HttpRequest& head, platform::PendingBody body, bool web_view_alive) {
    if (head.method == "OPTIONS") {
        // A preflight has no body; one that brings a body is not read.
        if (body != platform::PendingBody::none) {
            HttpResponse response{400, {{"Content-Type", "text/plain"}}, std::string(platform::kBodyNotAllowedText)};
            add_cors(response.headers);
            return response;
        }
        // Lets the page's POST carry the bridge's own headers, which a browser otherwise blocks
        // across origins.
        HttpResponse response{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
        add_cors(response.headers);
        return response;
    }
    if (head.method != "POST") {
        HttpResponse response{405, {{"Content-Type", "text/plain"}}, std::string(kMethodNotAllowedText)};
        add_cors(response.headers);
        return response;
    }
    if (!web_view_alive) return refusal_response(kWebViewGoneText);

    SchemeHead checked;
    InvokeRequest& invoke = checked.invoke;
    // The command identifier is the path's decoded text.
    invoke.command = command_of(canonical_url_path(head.url));

    // A request without this header leaves `checked.json` as it started, just as
    // application/octet-stream does.
    if (const auto type = head.header("Content-Type")) {
        const auto essence = media_type_essence(*type);
        if (!essence) return refusal_response(kUnknownContentTypeText);
        if (*essence == "application/json") {
            checked.json = true;
        } else if (*essence != "application/octet-stream") {
            return refusal_response("content type " + *essence + " is not implemented");
        }
    }

    const auto key = string_header(head, kInvokeKeyHeader);
    if (const auto* refusal = std::get_if<std::string>(&key)) return refusal_response(*refusal);
    const auto origin = string_header(head, kOriginHeader);
    if (const auto* refusal = std::get_if<std::string>(&origin)) return refusal_response(*refusal);
    if (!is_url(std::get<std::string_view>(origin))) return refusal_response("Origin header is not a valid URL");
    std::uint32_t ids[2] = {};
    int index = 0;
    // The order matters: the callback id lands in `ids[0]` and the error id in `ids[1]`, which is
    // how they are read below.
    for (const std::string_view name : {kCallbackHeader, kErrorHeader}) {
        const auto value = string_header(head, name);
        if (const auto* refusal = std::get_if<std::string>(&value)) return refusal_response(*refusal);
        const auto number = base::parse_decimal<std::uint32_t>(std::get<std::string_view>(value));
        if (!number) return refusal_response(header_text(name, " header value must be a numeric string"));
        ids[index++] = *number;
    }

    // The checked values are views, so they are copied into strings the returned head owns.
    invoke.invoke_key = std::string(std::get<std::string_view>(key));
    invoke.origin = std::string(std::get<std::string_view>(origin));
    invoke.callback = ids[0];
    invoke.error = ids[1];
    const auto frame = head.header(kFrameHeader);
    // The frame header is optional: when it is missing or says anything but "top", the request
    // counts as coming from a subframe.
    invoke.top_frame = frame && *frame == "top";
    return checked;
}

// An empty result means success. After a refusal the head has neither payload nor headers from
// this request and is not to be dispatched.
std::optional<HttpResponse> take_scheme_body(SchemeHead& head, HttpRequest&& request, base::JsonLimits limits) {
    InvokeRequest& invoke = head.invoke;
    if (!head.json) {
        invoke.payload = Bytes(std::move(request.body));
    } else {
        auto json = base::parse_json(request.body, limits);
        if (!json) return refusal_response("invalid JSON body: " + json.error().message);
        invoke.payload = std::move(*json);
    }
    invoke.headers = std::move(request.headers);
    return std::nullopt;
}

SchemeCheck check_scheme_request(HttpRequest request, bool web_view_alive) {
    // The body is in hand, so none follows the head.
    auto head = check_scheme_head(request, platform::PendingBody::none, web_view_alive);
    if (auto* answer = std::get_if<HttpResponse>(&head)) return std::move(*answer);
    auto& checked = std::get<SchemeHead>(head);
    // The request can be moved from here because the head holds its own copies of what it took.
    if (auto refusal = take_scheme_body(checked, std::move(request))) return std::move(*refusal);
    return std::move(checked.invoke);
}

}  // namespace cvn::bridge
