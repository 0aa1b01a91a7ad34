// A request to the bridge's scheme as a page can shape it: method, URL, headers and body from
// arbitrary bytes ("method\nurl\nname: value\n...\n\nbody"). The checks must answer or accept
// every one without a fault, and what they accept must carry the key and ids its headers held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/scheme_request.h"

namespace {

std::string_view next_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    cvn::platform::HttpRequest request;
    request.method = next_line(rest);
    request.url = next_line(rest);
    while (!rest.empty()) {
        const std::string_view line = next_line(rest);
        if (line.empty()) break;
        const auto colon = line.find(':');
        request.headers.emplace_back(line.substr(0, colon),
                                     colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
    }
    request.body = rest;
    (void)cvn::bridge::canonical_url_path(request.url);
    const auto head = cvn::bridge::check_scheme_head(
        request, request.body.empty() ? cvn::platform::PendingBody::none : cvn::platform::PendingBody::unread, true);
    const std::string key(request.header(cvn::bridge::kInvokeKeyHeader).value_or(""));
    auto checked = cvn::bridge::check_scheme_request(std::move(request), true);
    if (auto* invoke = std::get_if<cvn::bridge::InvokeRequest>(&checked)) {
        if (std::holds_alternative<cvn::platform::HttpResponse>(head)) std::abort();  // the head alone was refused
        if (invoke->invoke_key != key) std::abort();
        (void)cvn::bridge::answer_response(cvn::bridge::InvokeResponse{true, invoke->payload});
    }
    return 0;
}
