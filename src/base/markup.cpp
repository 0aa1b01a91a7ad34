/*
 * Both public functions run one character-by-character pass that differs only in how it treats
 * quotes.
 */
#include "base/markup.h"

namespace cvn::base {

namespace {

// Output is not read again, so the ampersand of an inserted entity is not escaped a second time.
// The text a<"b" becomes a&lt;&quot;b&quot; with quotes set, and a&lt;"b" without.
std::string escaped(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += quotes ? "&quot;" : "\"";
                break;
            case '\'':
                out += quotes ? "&#39;" : "'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string markup_escaped(std::string_view text) { return escaped(text, true); }

std::string element_text_escaped(std::string_view text) { return escaped(text, false); }

}  // namespace cvn::base
