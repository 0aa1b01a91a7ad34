/*
 * Checks how an HttpRequest to the bridge becomes either an InvokeRequest or a finished
 * HttpResponse, and how an InvokeResponse is turned back into HTTP. check_scheme_head judges the
 * method and the headers while the body is still unread; check_scheme_request takes the whole
 * request and must give the same refusals, plus those about the body. Many cases start from
 * good_request() and change one or two things, so the result can be put down to the change.
 * Refusals use the HTTP status, whereas a failed command is reported inside a 200 response.
 */
#include "bridge/scheme_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "base/url.h"

namespace cvn::bridge {
namespace {

using platform::HttpRequest;
using platform::HttpResponse;

// Passes every check as it stands, which makes it the base for the broken variants. The command
// sits percent-encoded in the path, %3A for the colon and %7C for the bar, and Cvn-Error holds the
// largest 32-bit number.
HttpRequest good_request() {
    return HttpRequest{"POST",
                       "ipc://localhost/plugin%3Anotification%7Cnotify",
                       {{"Content-Type", "application/json"},
                        {"Cvn-Invoke-Key", "k"},
                        {"Origin", "https://mail.example"},
                        {"Cvn-Callback", "12"},
                        {"Cvn-Error", "4294967295"}},
                       R"({"title":"hi"})"};
}

// Removes every header of that name, then appends the new value; nullopt only removes. The
// comparison is case-sensitive, so the name must be spelled as in good_request(), or the old
// header would stay beside the new one.
void set_header(HttpRequest& r, std::string_view name, std::optional<std::string> value) {
    std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
    if (value) r.headers.emplace_back(std::string(name), *value);
}

std::string header(const HttpResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers) {
        if (k == name) return v;
    }
    return "<none>";
}

// Browsers hide Cvn-Status from a script on another origin unless the response exposes it, so the
// second header is needed for a page to tell success from error.
void expect_cors(const HttpResponse& r) {
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "Cvn-Status");
}

TEST(SchemeRequest, AcceptsAWellFormedRequest) {
    // The second argument says whether the web view still exists; with false a POST is refused, as
    // the first row of the refusal table shows.
    auto checked = check_scheme_request(good_request(), true);
    ASSERT_TRUE(std::holds_alternative<InvokeRequest>(checked));
    const auto& r = std::get<InvokeRequest>(checked);
    EXPECT_EQ(r.command, "plugin:notification|notify");
    EXPECT_EQ(r.callback, 12u);
    EXPECT_EQ(r.error, 4294967295u);
    EXPECT_EQ(r.invoke_key, "k");
    EXPECT_EQ(r.origin, "https://mail.example");
    ASSERT_TRUE(std::holds_alternative<base::JsonValue>(r.payload));
    EXPECT_EQ(base::to_json(std::get<base::JsonValue>(r.payload)), R"({"title":"hi"})");

    // No content type, or octet-stream, means raw bytes, kept exactly (NUL included).
    for (std::optional<std::string> type :
         {std::optional<std::string>(), std::optional<std::string>("application/octet-stream")}) {
        auto request = good_request();
        set_header(request, "Content-Type", type);
        // The length is given because the text starts with NUL: without it the string would end
        // there and be empty.
        request.body = std::string("\0\xff{", 3);
        auto raw = check_scheme_request(request, true);
        ASSERT_TRUE(std::holds_alternative<InvokeRequest>(raw));
        EXPECT_EQ(std::get<Bytes>(std::get<InvokeRequest>(raw).payload), (Bytes{0, 0xff, '{'}));
    }
}

TEST(SchemeRequest, PreflightAndMethods) {
    auto request = good_request();
    request.method = "OPTIONS";
    // A preflight needs neither key nor origin nor callback numbers, and the false below shows
    // that it is answered even when the web view is gone.
    request.headers.clear();
    auto checked = check_scheme_request(request, false);
    auto& preflight = std::get<HttpResponse>(checked);
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(header(preflight, "Access-Control-Allow-Headers"), "*");
    EXPECT_TRUE(preflight.body.empty());
    expect_cors(preflight);

    // The request still has no headers and the web view counts as gone, yet the answer is 405, so
    // the method is judged first. Lower-case "post" is refused because the method is compared with
    // its case.
    for (const char* method : {"GET", "PUT", "post"}) {
        request.method = method;
        auto refused = std::get<HttpResponse>(check_scheme_request(request, false));
        EXPECT_EQ(refused.status, 405) << method;
        EXPECT_EQ(refused.body, "only POST and OPTIONS are allowed");
        EXPECT_EQ(header(refused, "Content-Type"), "text/plain");
        expect_cors(refused);
    }
}

// Only POST takes a body: a preflight that brings one is refused, other methods are refused anyway,
// and neither reads it.
TEST(SchemeRequest, NoBodyIsTakenWhereNoneIsExpected) {
    auto head = good_request();
    // The body is emptied because it has not arrived at this point; PendingBody::unread below is
    // what tells the check that one is waiting.
    head.body.clear();
    for (const auto& [method, status, text] :
         std::vector<std::tuple<std::string, int, std::string>>{{"OPTIONS", 400, "this request takes no body"},
                                                                {"GET", 405, "only POST and OPTIONS are allowed"},
                                                                {"HEAD", 405, "only POST and OPTIONS are allowed"},
                                                                {"PUT", 405, "only POST and OPTIONS are allowed"}}) {
        head.method = method;
        const auto checked = check_scheme_head(head, platform::PendingBody::unread, true);
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(checked)) << method;
        const auto& refused = std::get<HttpResponse>(checked);
        EXPECT_EQ(refused.status, status) << method;
        EXPECT_EQ(refused.body, text) << method;
        EXPECT_EQ(header(refused, "Content-Type"), "text/plain") << method;
        expect_cors(refused);
    }
    head.method = "OPTIONS";
    // The same preflight without a waiting body succeeds, so the 400 above comes from the body
    // alone.
    EXPECT_EQ(std::get<HttpResponse>(check_scheme_head(head, platform::PendingBody::none, true)).status, 200);
}

// Each case breaks the request in one or more ways; the text is that of the first check that fails.
struct Broken {
    // More than a label for failure output: the test looks for the word "gone" in it and, if it is
    // there, runs the case with the web view missing. Do not use the word in other cases.
    const char* what;
    std::function<void(HttpRequest&)> breaks;
    // Empty means that the request must be accepted. A text ending in a colon and a space is
    // compared as a prefix, any other as a whole.
    std::string text;
};

TEST(SchemeRequest, RefusalsInTheOrderOfTheChecks) {
    // The rows follow the order of the checks: web view, content type, invoke key, origin,
    // callback, error, body. Those that break two things at once pin that order. The first, for
    // instance, also has a bad content type but must report the web view, and a missing key must
    // be reported before a missing origin.
    const std::vector<Broken> cases = {
        {"web view gone, bad content type", [](HttpRequest& r) { set_header(r, "Content-Type", "nope"); },
         "failed to acquire webview reference"},
        {"unparsable content type", [](HttpRequest& r) { set_header(r, "Content-Type", "application json"); },
         "unknown content type"},
        {"bad parameter", [](HttpRequest& r) { set_header(r, "Content-Type", "application/json; =x"); },
         "unknown content type"},
        {"text/plain before a missing key",
         [](HttpRequest& r) {
             // Unlike the rows above this type can be parsed; it is refused by name, without its
             // charset parameter, and ahead of the missing key.
             set_header(r, "Content-Type", "text/plain;charset=UTF-8");
             set_header(r, "Cvn-Invoke-Key", std::nullopt);
         },
         "content type text/plain is not implemented"},
        {"parameters and case do not matter",
         [](HttpRequest& r) { set_header(r, "Content-Type", "Application/JSON; charset=utf-8"); }, ""},
        {"missing key before missing origin",
         [](HttpRequest& r) {
             set_header(r, "Cvn-Invoke-Key", std::nullopt);
             set_header(r, "Origin", std::nullopt);
         },
         "missing Cvn-Invoke-Key header"},
        {"key with a control byte", [](HttpRequest& r) { set_header(r, "Cvn-Invoke-Key", "a\x01"); },
         "Cvn-Invoke-Key header value must be a string"},
        {"key with DEL", [](HttpRequest& r) { set_header(r, "Cvn-Invoke-Key", "a\x7f"); },
         "Cvn-Invoke-Key header value must be a string"},
        {"a tab is fine", [](HttpRequest& r) { set_header(r, "Cvn-Invoke-Key", "a\tb"); }, ""},
        {"missing origin before a bad callback",
         [](HttpRequest& r) {
             set_header(r, "Origin", std::nullopt);
             set_header(r, "Cvn-Callback", "x");
         },
         "missing Origin header"},
        {"origin with a control byte", [](HttpRequest& r) { set_header(r, "Origin", "https://a\n"); },
         "Origin header value must be a string"},
        {"origin not a URL", [](HttpRequest& r) { set_header(r, "Origin", "null"); },
         "Origin header is not a valid URL"},
        {"missing callback", [](HttpRequest& r) { set_header(r, "Cvn-Callback", std::nullopt); },
         "missing Cvn-Callback header"},
        {"callback not numeric before a missing error",
         [](HttpRequest& r) {
             // The whole value must be a number: a parser that stopped at the first other
             // character would take 12 from "12a" and go on to complain about the missing
             // Cvn-Error.
             set_header(r, "Cvn-Callback", "12a");
             set_header(r, "Cvn-Error", std::nullopt);
         },
         "Cvn-Callback header value must be a numeric string"},
        {"callback negative", [](HttpRequest& r) { set_header(r, "Cvn-Callback", "-1"); },
         "Cvn-Callback header value must be a numeric string"},
        {"callback beyond 32 bits", [](HttpRequest& r) { set_header(r, "Cvn-Callback", "4294967296"); },
         "Cvn-Callback header value must be a numeric string"},
        {"callback empty", [](HttpRequest& r) { set_header(r, "Cvn-Callback", ""); },
         "Cvn-Callback header value must be a numeric string"},
        {"missing error", [](HttpRequest& r) { set_header(r, "Cvn-Error", std::nullopt); }, "missing Cvn-Error header"},
        {"error with a control byte", [](HttpRequest& r) { set_header(r, "Cvn-Error", "1\x02"); },
         "Cvn-Error header value must be a string"},
        {"error not numeric", [](HttpRequest& r) { set_header(r, "Cvn-Error", "1.5"); },
         "Cvn-Error header value must be a numeric string"},
        {"body not JSON", [](HttpRequest& r) { r.body = "{"; }, "invalid JSON body: "},
    };
    for (const auto& c : cases) {
        auto request = good_request();
        c.breaks(request);
        const bool alive = std::string_view(c.what).find("gone") == std::string_view::npos;
        auto checked = check_scheme_request(request, alive);

        // Every check but the body's is made on the head alone, before the body is read.
        HttpRequest head = request;
        head.body.clear();
        auto head_checked = check_scheme_head(head, platform::PendingBody::unread, alive);
        // The head check cannot see a fault in the body, so the broken JSON case must pass here
        // and be refused only by check_scheme_request.
        if (c.text.empty() || c.text.starts_with("invalid JSON body")) {
            EXPECT_TRUE(std::holds_alternative<SchemeHead>(head_checked)) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(head_checked)) << c.what;
            EXPECT_EQ(std::get<HttpResponse>(head_checked).body, c.text) << c.what;
        }

        if (c.text.empty()) {
            EXPECT_TRUE(std::holds_alternative<InvokeRequest>(checked)) << c.what;
            // An accepted request has no response to inspect, so the remaining checks are skipped.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(checked)) << c.what;
        const auto& refused = std::get<HttpResponse>(checked);
        EXPECT_EQ(refused.status, 500) << c.what;
        EXPECT_EQ(header(refused, "Content-Type"), "text/plain") << c.what;
        EXPECT_TRUE(refused.body.starts_with(c.text)) << c.what << ": " << refused.body;
        // After "invalid JSON body: " comes the parser's own detail, which is left open here.
        if (!c.text.ends_with(": ")) {
            EXPECT_EQ(refused.body, c.text) << c.what;
        }
        expect_cors(refused);
    }
}

TEST(SchemeRequest, CommandIsThePercentDecodedPath) {
    for (const auto& [url, command] : std::vector<std::pair<std::string, std::string>>{
             {"ipc://localhost/do_something", "do_something"},
             {"ipc://localhost/plugin%3A__channel__%7Cfetch", "plugin:__channel__|fetch"},
             {"ipc://localhost/caf%C3%A9%20x", "caf\xC3\xA9 x"},
             {"ipc://localhost/", ""}}) {
        auto request = good_request();
        request.url = url;
        // The leading slash is dropped and the escapes are decoded to bytes: %C3%A9 gives the two
        // bytes C3 A9 and %20 a space. A bare slash leaves an empty command, which these checks
        // let through.
        EXPECT_EQ(std::get<InvokeRequest>(check_scheme_request(request, true)).command, command) << url;
    }
}

// The engine hands over serialized URLs; for those the cheap path split must agree with a parse.
TEST(SchemeRequest, CanonicalPathAgreesWithTheParser) {
    // Covers the places where a plain split can go wrong. The path ends at the first ? or #, so
    // slashes behind them do not count: a/b?c=/d#e/f has the path /a/b. A URL may have no path, no
    // host or an opaque path without any slash, and an escaped %2F must stay escaped.
    for (const std::string url :
         {"ipc://localhost/plugin%3Anotification%7Cnotify", "ipc://localhost/a/b?c=/d#e/f", "ipc://localhost",
          "ipc://localhost?x", "ipc://localhost#x", "ipc://u:p@localhost:1/x", "ipc:/opaque/x?y", "ipc:opaque?q#f",
          "ipc://[::1]/x", "http://ipc.localhost/x%2Fy", "ipc:///no-host/x", "ipc://localhost//double"}) {
        auto parsed = base::Url::parse(url);
        ASSERT_TRUE(parsed) << url;
        // Guards the precondition: the split is meant for serialized URLs only. If the parser
        // would rewrite a sample, the comparison below would prove nothing about that case.
        ASSERT_EQ(parsed->href(), url) << "not a serialized URL";
        EXPECT_EQ(canonical_url_path(url), parsed->pathname()) << url;
    }
}

TEST(SchemeRequest, AnswersCarryStatusTypeAndCors) {
    auto ok = answer_response(InvokeResponse{true, *base::parse_json(R"({"a":1})")});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(header(ok, "Cvn-Status"), "ok");
    EXPECT_EQ(header(ok, "Content-Type"), "application/json");
    EXPECT_EQ(ok.body, R"({"a":1})");
    expect_cors(ok);

    auto bytes = answer_response(InvokeResponse{true, Bytes{1, 0, 2}});
    EXPECT_EQ(header(bytes, "Content-Type"), "application/octet-stream");
    // The explicit length 3 keeps the NUL in the middle, showing that bytes reach the body
    // unchanged rather than as a JSON list of numbers.
    EXPECT_EQ(bytes.body, std::string("\x01\x00\x02", 3));

    auto error = answer_response(InvokeResponse{false, base::JsonValue("Command show not found")});
    // A command that fails is still a completed exchange, so the status stays 200 and Cvn-Status
    // carries the failure. The message is sent as a JSON string, quotes included, unlike the plain
    // text of the refusals above.
    EXPECT_EQ(error.status, 200);
    EXPECT_EQ(header(error, "Cvn-Status"), "error");
    EXPECT_EQ(error.body, R"("Command show not found")");
    expect_cors(error);
}

}  // namespace
}  // namespace cvn::bridge
