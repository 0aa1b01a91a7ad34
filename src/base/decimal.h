#pragma once
// Unsigned decimal numbers as the bridge's own texts carry them (headers, channel names).

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace cvn::base {

// Digits only, no sign, space or prefix, and a value that fits in T.
template <std::unsigned_integral T>
std::optional<T> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The same, and without leading zeros: the one text a number is written as.
template <std::unsigned_integral T>
std::optional<T> parse_canonical_decimal(std::string_view text) {
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    return parse_decimal<T>(text);
}

}  // namespace cvn::base
