#pragma once
// One accepted page request, whichever transport carried it, and the answer a command gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "webview/http_exchange.h"

namespace cvn::bridge {

// Raw bytes travel untouched; everything else is JSON.
using Bytes = std::vector<std::uint8_t>;
using InvokeBody = std::variant<base::JsonValue, Bytes>;

struct InvokeRequest {
    std::string command;
    InvokeBody payload;
    webview::HttpHeaders headers;  // scheme transport: the request's headers; postMessage: options.headers
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string invoke_key;
    std::string origin;  // "Origin" header, or the URL of the frame that posted the message
};

// The first header of that name, compared without regard to ASCII case.
inline const std::string* find_header(const webview::HttpHeaders& headers, std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) same = lower(key[i]) == lower(name[i]);
        if (same) return &value;
    }
    return nullptr;
}

struct InvokeResponse {
    bool ok = true;
    InvokeBody value;  // an error is always JSON
};

}  // namespace cvn::bridge
