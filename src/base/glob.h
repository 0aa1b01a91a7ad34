#pragma once
// Glob matching for window labels and opener URL scopes, with the semantics of POSIX
// fnmatch(3) without flags: `*` matches any run (slashes and leading dots included), `?` one
// character, `[...]` one character of a set (ranges, `!` or `^` negation, `[:class:]`), and a
// backslash takes the next character literally. Case-sensitive, always against the whole text.
// Characters are UTF-8 code points. Collating symbols ([.x.]) and equivalence classes ([=x=]),
// which labels and URL scopes never need, are not supported.

#include <string_view>

namespace cvn::base {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace cvn::base
