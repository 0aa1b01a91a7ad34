/*
 * Turns an untrusted suggestion into a single usable file name and derives the other names a
 * download needs from it. safe_download_name does the cleaning, and its result is the base for
 * both the temporary name and the numbered candidates. claim_download_name tries those candidates
 * in order through a callback, so nothing here touches the disk or keeps state between calls.
 */
#include "services/downloads/download_name.h"

#include <array>

#include "base/utf8.h"

namespace cvn::services {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// The longest start of `text` of at most `bytes` bytes that ends at a character boundary; `text`
// is well-formed UTF-8.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The byte at `end` is the first one left out; while it is a continuation byte, the cut would
    // split a character. With a two-byte "é" and a limit of 1, `end` drops to 0 and the prefix is
    // empty.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end);
}

// Where the extension starts (at its dot), or npos for none.
std::size_t extension_start(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    const std::string repaired = base::repair_utf8(suggested);
    std::string_view last = repaired;
    if (const std::size_t slash = last.find_last_of("/\\"); slash != std::string_view::npos) {
        last = last.substr(slash + 1);
    }

    std::string name;
    for (std::size_t pos = 0; pos < last.size();) {
        const char32_t c = base::decode_utf8(last, pos);
        // Skipped before the leading-dot test, while `name` is still empty, so a control character
        // in front of a dot cannot shield that dot.
        if (is_control(c)) continue;
        // Leading dots would hide the file, and leave "." or ".." of some names.
        if (name.empty() && (c == U'.' || c == U' ')) continue;
        base::append_utf8(name, c);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();

    if (name.size() > kMaxDownloadNameBytes) {
        const std::size_t dot = extension_start(name);
        const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
        if (extension > 0 && extension <= kMaxKeptExtensionBytes) {
            // The extension's bytes come off the limit first: ".pdf" leaves 196 bytes for the
            // stem.
            std::string stem(utf8_prefix(std::string_view(name).substr(0, dot), kMaxDownloadNameBytes - extension));
            while (!stem.empty() && stem.back() == ' ') stem.pop_back();
            name = stem + name.substr(dot);
        } else {
            name = std::string(utf8_prefix(name, kMaxDownloadNameBytes));
            while (!name.empty() && name.back() == ' ') name.pop_back();
        }
    }
    return name.empty() ? std::string(kFallbackDownloadName) : name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const std::size_t dot = extension_start(name);
    const std::string number = " (" + std::to_string(n) + ")";
    if (dot == std::string_view::npos) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::string temporary_download_name(std::string_view name, std::uint64_t token) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string hex(16, '0');
    // Fills from the last digit backwards, lowest four bits first, so token 0x1f ends in "1f"
    // after fourteen zeros.
    for (std::size_t i = 0; i < hex.size(); ++i) hex[hex.size() - 1 - i] = kHex[(token >> (4 * i)) & 0xf];
    return "." + std::string(name) + "." + hex + ".part";
}

Result<std::string> claim_download_name(std::string_view name, const platform::ClaimName& claim) {
    for (unsigned n = 0; n <= kMaxDownloadNumber; ++n) {
        std::string candidate = numbered_download_name(name, n);
        auto claimed = claim(candidate);
        // An error from `claim` ends the search at once; only a taken name moves on to the next
        // number.
        if (!claimed) return std::unexpected(claimed.error());
        if (*claimed == platform::NameClaim::claimed) return candidate;
    }
    return fail(std::string(kNoFreeNamePrefix) + std::string(name));
}

}  // namespace cvn::services
