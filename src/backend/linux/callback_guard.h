#pragma once
// Nothing may unwind into GLib: a C callback that calls code which can throw (a std::function, an
// allocation) runs it through `guarded`.

#include <cstdio>
#include <exception>
#include <utility>

namespace cvn::backend::linux {
namespace detail {

inline void report_dropped_exception(const char* where, const char* what) noexcept {
    std::fprintf(stderr, "corvinelle-mail: dropped an exception in %s: %s\n", where, what);
    std::fflush(stderr);
}

}  // namespace detail

// Runs `body` and returns what it returns; when it throws, writes one line naming `where` to
// standard error and returns `fallback`, the answer that does least harm to the caller.
template <class R, class F>
R guarded(const char* where, R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        detail::report_dropped_exception(where, e.what());
    } catch (...) {
        detail::report_dropped_exception(where, "not a standard exception");
    }
    return fallback;
}

// The same for a callback that returns nothing.
template <class F>
void guarded(const char* where, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        detail::report_dropped_exception(where, e.what());
    } catch (...) {
        detail::report_dropped_exception(where, "not a standard exception");
    }
}

}  // namespace cvn::backend::linux
