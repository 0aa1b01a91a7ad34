#pragma once
// One accepted page request, whichever transport carried it, and the answer a command gives.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "platform/http_exchange.h"

namespace cvn::bridge {

// Raw bytes, held in a string so that a request body moves in, and an answer's bytes move out,
// without a copy (payloads run to tens of MiB).
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    Bytes(std::initializer_list<std::uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}

    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(data_.data()); }
    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(data_[i]); }
    const std::string& text() const { return data_; }
    std::string release() && { return std::move(data_); }
    bool operator==(const Bytes&) const = default;

private:
    std::string data_;
};

// Raw bytes travel untouched; everything else is JSON.
using InvokeBody = std::variant<base::JsonValue, Bytes>;

// How a request reached the native side. A document sends over the scheme until the scheme fails it,
// then by postMessage for the rest of its life.
enum class Transport { scheme, post_message };

struct InvokeRequest {
    std::string command;
    InvokeBody payload;
    platform::HttpHeaders headers;  // scheme transport: the request's headers; postMessage: options.headers
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string invoke_key;
    std::string origin;      // "Origin" header, or the URL of the frame that posted the message
    bool top_frame = false;  // from the page's top document, as the bridge's own script world told
    Transport transport = Transport::scheme;
};

// The first header of that name, compared without regard to ASCII case.
inline const std::string* find_header(const platform::HttpHeaders& headers, std::string_view name) {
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
