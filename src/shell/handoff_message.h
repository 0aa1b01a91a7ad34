#pragma once
// The hand-off message a second instance sends to the first: a data kind and a payload of bytes.
// Only the NUL-separated kind is sent; the older bar-separated kind is still understood.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cvn::shell {

inline constexpr std::uint64_t kHandoffDataBarSeparated = 0x0606;
inline constexpr std::uint64_t kHandoffDataNulSeparated = 0x0607;

// What a second instance hands over: its arguments (program path first) and working directory.
struct Handoff {
    std::vector<std::string> args;
    std::string cwd;
    bool operator==(const Handoff&) const = default;
};

// Payload of kind 0x0607: the working directory, then a NUL and each argument, no terminator.
// Ill-formed UTF-8 in any piece becomes U+FFFD, so the receiver always gets text.
std::string encode_handoff_payload(std::string_view cwd, std::span<const std::string> args);

// Decodes a payload of kind 0x0606 (up to the first NUL, split at "|") or 0x0607 (all bytes, split
// at NUL). Empty pieces are kept; the first piece is the working directory. A null `data` counts
// as empty. Ill-formed UTF-8 is repaired, never rejected. Other kinds give nothing.
std::optional<Handoff> decode_handoff_payload(std::uint64_t kind, const char* data, std::size_t size);

}  // namespace cvn::shell
