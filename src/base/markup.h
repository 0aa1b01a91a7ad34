#pragma once
// Text made safe to stand in HTML or XML, as an element's content or an attribute's value in
// either kind of quotes. Pure.

#include <string>
#include <string_view>

namespace cvn::base {

// '&', '<', '>', '"' and '\'' as "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;"; all else as it is.
std::string markup_escaped(std::string_view text);
// Only '&', '<' and '>', for element text read by a parser that needs no more (quotes stay as
// they are, since some readers of such text show entities literally).
std::string element_text_escaped(std::string_view text);

}  // namespace cvn::base
