#pragma once
// The one error type of the program: a code, a human-readable message and where it was made.
// Failures travel as values (`Result<T>`); nothing throws across module borders.

#include <expected>
#include <source_location>
#include <string>
#include <utility>

namespace cvn {

struct Error {
    int code = 0;
    std::string message;
    std::source_location where;

    Error() = default;
    explicit Error(std::string text, int error_code = 0, std::source_location loc = std::source_location::current())
        : code(error_code), message(std::move(text)), where(loc) {}
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail("text");`
inline std::unexpected<Error> fail(std::string text, int code = 0,
                                   std::source_location loc = std::source_location::current()) {
    return std::unexpected(Error(std::move(text), code, loc));
}

}  // namespace cvn
