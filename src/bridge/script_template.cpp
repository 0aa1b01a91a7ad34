/*
 * Copies the source character by character until a token starts at the current position, then
 * appends its text and skips the token. The first match in the list wins, so a longer token must
 * precede its own prefix.
 */
#include "bridge/script_template.h"

#include <algorithm>

namespace cvn::bridge {

std::string fill_script_template(std::string_view source, std::initializer_list<ScriptToken> tokens) {
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size();) {
        const std::string_view rest = source.substr(i);
        const auto token =
            std::find_if(tokens.begin(), tokens.end(), [&](const ScriptToken& t) { return rest.starts_with(t.first); });
        if (token == tokens.end()) {
            out += source[i++];
            continue;
        }
        out += token->second;
        i += token->first.size();
    }
    return out;
}

}  // namespace cvn::bridge
