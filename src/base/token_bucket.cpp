#include "base/token_bucket.h"

#include <algorithm>

namespace cvn::base {

bool TokenBucket::take(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        tokens_ = capacity_;
        last_ = now;
    } else if (now > last_ && every_.count() > 0) {
        const auto earned = static_cast<std::size_t>((now - last_) / every_);
        if (tokens_ + earned >= capacity_) {
            tokens_ = capacity_;
            last_ = now;
        } else {
            tokens_ += earned;
            // What is left of a partial period still counts toward the next token.
            last_ += every_ * static_cast<Clock::rep>(earned);
        }
    }
    if (tokens_ == 0) return false;
    --tokens_;
    return true;
}

}  // namespace cvn::base
