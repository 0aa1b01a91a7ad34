/*
 * Packs a working directory and arguments into one byte string and splits such a string up again,
 * with the data kind choosing the separator.
 */
#include "shell/handoff_message.h"

#include "base/utf8.h"

namespace cvn::shell {

std::string encode_handoff_payload(std::string_view cwd, std::span<const std::string> args) {
    std::string payload = base::repair_utf8(cwd);
    for (const std::string& arg : args) {
        payload.push_back('\0');
        payload += base::repair_utf8(arg);
    }
    return payload;
}

std::optional<Handoff> decode_handoff_payload(std::uint64_t kind, const char* data, std::size_t size) {
    std::string_view raw = data == nullptr ? std::string_view() : std::string_view(data, size);
    char separator = '\0';
    if (kind == kHandoffDataBarSeparated) {
        separator = '|';
        // Without a NUL, find gives npos and substr keeps the whole payload.
        raw = raw.substr(0, raw.find('\0'));
    } else if (kind != kHandoffDataNulSeparated) {
        return std::nullopt;
    }
    const std::string text = base::repair_utf8(raw);

    Handoff handoff;
    std::size_t start = 0;
    const std::size_t first_end = text.find(separator);
    handoff.cwd = text.substr(0, first_end);
    // No separator means a working directory alone, so args stays empty. "/a" gives no arguments,
    // while "/a" followed by one separator gives a single empty argument.
    if (first_end == std::string::npos) return handoff;
    start = first_end + 1;
    while (true) {
        const std::size_t end = text.find(separator, start);
        handoff.args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return handoff;
}

}  // namespace cvn::shell
