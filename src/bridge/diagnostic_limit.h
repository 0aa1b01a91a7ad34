#pragma once
// A bound on the lines one kind of diagnostic writes, for those a page can cause at will.

#include <cstdint>

namespace cvn::bridge {

// Lets the first few occurrences be written in full, then only a count of those held back, each
// time that count reaches a power of ten: a flood of a million writes a dozen lines.
class DiagnosticLimit {
public:
    enum class Write { line, count, nothing };

    explicit DiagnosticLimit(std::uint64_t shown) : shown_(shown) {}

    // Counts one occurrence and tells what to write for it.
    Write next();
    // How many have been held back so far.
    std::uint64_t held_back() const { return seen_ > shown_ ? seen_ - shown_ : 0; }
    std::uint64_t shown() const { return shown_; }

private:
    std::uint64_t shown_;
    std::uint64_t seen_ = 0;
    std::uint64_t next_count_ = 10;
};

}  // namespace cvn::bridge
