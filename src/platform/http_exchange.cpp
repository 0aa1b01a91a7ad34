/*
 * Looks up request headers by a linear scan, folding only A to Z.
 */
#include "platform/http_exchange.h"

#include <algorithm>

namespace cvn::platform {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The returned view points into `headers`, so changing them can invalidate it.
        if (std::ranges::equal(key, name, [](char a, char b) { return lower(a) == lower(b); })) return value;
    }
    return std::nullopt;
}

}  // namespace cvn::platform
