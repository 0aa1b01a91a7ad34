#pragma once
// A rate limit: up to `capacity` events at once, then one more each `refill_every`. Pure: the
// caller says what time it is, so a test can step the clock. Not thread-safe.

#include <chrono>
#include <cstddef>

namespace cvn::base {

class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(std::size_t capacity, Clock::duration refill_every) : capacity_(capacity), every_(refill_every) {}

    // Whether an event at `now` is within the limit; one that is counts against it. Starts full.
    bool take(Clock::time_point now);

private:
    std::size_t capacity_;
    Clock::duration every_;
    std::size_t tokens_ = 0;
    Clock::time_point last_{};
    bool started_ = false;
};

}  // namespace cvn::base
