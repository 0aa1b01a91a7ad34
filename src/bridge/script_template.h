#pragma once
// Page scripts that carry values from the native side are written with tokens in their place.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace cvn::bridge {

using ScriptToken = std::pair<std::string_view, std::string_view>;  // token, text to put there

// `source` with each token replaced by its text, in one pass: a text is never taken for a token.
std::string fill_script_template(std::string_view source, std::initializer_list<ScriptToken> tokens);

}  // namespace cvn::bridge
