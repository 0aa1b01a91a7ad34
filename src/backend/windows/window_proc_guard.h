#pragma once
// Window procedures are called by the system: nothing thrown may unwind through it.

#include <cstdio>
#include <exception>
#include <utility>

namespace cvn::backend::windows {

// Runs `body`; an exception becomes one line on standard error and `fallback`.
template <class T, class F>
T guarded(const char* what, T fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s failed: %s\n", what, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s failed\n", what);
    }
    return fallback;
}

}  // namespace cvn::backend::windows
