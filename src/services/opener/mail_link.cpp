/*
 * Takes the fields that name files out of a mailto: URL and passes other URLs through. The query
 * is cut at each "&", and a decoded, lower-case copy of the field's name decides whether the field
 * stays. Fields that stay are copied as written, so their escapes and case survive.
 */
#include "services/opener/mail_link.h"

#include <cctype>

namespace cvn::services {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes before lowering, so that an escaped capital is lowered too: "%41ttach" has 4 * 16 + 1 =
// 65, "A", and comes out as "attach". A "%" without two hex digits after it stays as it is.
std::string decoded_lower(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<char>(high * 16 + low);
                i += 2;
            }
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool starts_with_mailto(std::string_view url) {
    constexpr std::string_view kScheme = "mailto:";
    if (url.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    }
    return true;
}

bool names_a_file(std::string_view field) {
    // Without a "=" `find` gives npos, and the whole field is taken as the name.
    const std::string name = decoded_lower(field.substr(0, field.find('=')));
    return name == "attach" || name == "attachment";
}

}  // namespace

std::string without_mail_attachments(std::string_view url) {
    if (!starts_with_mailto(url)) return std::string(url);
    // Everything after the first "?" counts, a "#" included: mail programs read the fields in
    // their own ways, and some take a fragment for more of them.
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos) return std::string(url);

    std::string kept;
    std::string_view rest = url.substr(question + 1);
    bool more = true;
    bool first = true;
    while (more) {
        const std::size_t amp = rest.find('&');
        const std::string_view field = rest.substr(0, amp);
        // `more` drives the loop instead of `rest` being empty, so the empty field after a
        // trailing "&" is still seen and that "&" is kept.
        more = amp != std::string_view::npos;
        rest = more ? rest.substr(amp + 1) : std::string_view{};
        if (names_a_file(field)) continue;
        if (!first) kept += '&';
        kept += field;
        // A flag rather than a test for empty `kept`, because a kept field may itself be empty, as
        // in "?&a=1".
        first = false;
    }
    std::string out(url.substr(0, question));
    // When no field stays, the "?" goes as well: "mailto:x?attach=/f" becomes "mailto:x".
    if (!first) {
        out += '?';
        out += kept;
    }
    return out;
}

}  // namespace cvn::services
