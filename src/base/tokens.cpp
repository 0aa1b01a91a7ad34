/*
 * Jumps between characters that could begin a token, copying the text between matches in whole
 * runs.
 */
#include "base/tokens.h"

namespace cvn::base {

std::string fill_tokens(std::string_view source, std::initializer_list<Token> tokens) {
    std::string starts;  // the first characters of the tokens, to skip plain text in runs
    for (const Token& token : tokens) {
        if (!token.first.empty() && starts.find(token.first.front()) == std::string::npos)
            starts += token.first.front();
    }
    std::string out;
    out.reserve(source.size());
    std::size_t done = 0;
    // With no usable tokens the set is empty, nothing is found, and the source is copied whole by
    // the last append.
    for (std::size_t at = source.find_first_of(starts); at != std::string_view::npos;
         at = source.find_first_of(starts, at)) {
        const std::string_view rest = source.substr(at);
        const Token* found = nullptr;
        for (const Token& token : tokens) {
            if (!token.first.empty() && rest.starts_with(token.first) &&
                (found == nullptr || token.first.size() > found->first.size())) {
                found = &token;
            }
        }
        if (found == nullptr) {
            // Only the search moves on; done stays, so this character goes out with the next run.
            ++at;
            continue;
        }
        out += source.substr(done, at - done);
        out += found->second;
        // Continues behind the token in the source, not in the inserted text.
        at += found->first.size();
        done = at;
    }
    out += source.substr(done);
    return out;
}

}  // namespace cvn::base
