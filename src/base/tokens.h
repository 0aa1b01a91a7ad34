#pragma once
// Texts written with tokens where values go: page scripts that carry values from the native side,
// the window's own error page. Pure.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace cvn::base {

using Token = std::pair<std::string_view, std::string_view>;  // token, text to put there

// `source` with every occurrence of each token replaced by its text, in one pass: a text put in is
// never read again, so a value that holds a token stays as it is. Where two tokens match at one
// place, the longer one is taken. Empty tokens match nothing.
std::string fill_tokens(std::string_view source, std::initializer_list<Token> tokens);

}  // namespace cvn::base
