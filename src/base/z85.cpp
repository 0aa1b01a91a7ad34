/*
 * Converts between raw bytes and Z85 text one group at a time, with no padding and no state kept
 * between calls. The decoder's lookup table is built at compile time from the same alphabet the
 * encoder indexes, so the two directions cannot disagree on a digit. Both refuse a length that is
 * not a whole number of groups before producing output, and empty input gives an empty result.
 */
#include "base/z85.h"

#include <array>

namespace cvn::base {

namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> make_decoder() {
    std::array<int, 256> table{};
    // Zero is the digit of '0', so bytes outside the alphabet need a negative mark.
    for (int& v : table) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr std::array<int, 256> kDecoder = make_decoder();

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> data) {
    if (data.size() % 4 != 0) return fail(std::string(kZ85LengthError));
    std::string out;
    out.reserve(data.size() / 4 * 5);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                              (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
        std::array<char, 5> group{};
        // Remainders come out lowest digit first, so the group is filled from its end: the value 1
        // gives "00001".
        for (int k = 4; k >= 0; --k) {
            group[static_cast<std::size_t>(k)] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group.data(), group.size());
    }
    return out;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) return fail("Z85 text length is not a multiple of 5");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five digits reach 85^5 - 1 = 4437053124, which would wrap in 32 bits and slip past the
        // range check.
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            const int digit = kDecoder[static_cast<unsigned char>(text[i + k])];
            if (digit < 0) return fail("invalid Z85 character");
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        // "%nSc0" is 0xFFFFFFFF and still passes; "%nSc1" is refused.
        if (value > 0xFFFFFFFFu) return fail("Z85 group out of range");
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return out;
}

}  // namespace cvn::base
