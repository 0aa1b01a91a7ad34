#include "bridge/diagnostic_limit.h"

namespace cvn::bridge {

DiagnosticLimit::Write DiagnosticLimit::next() {
    ++seen_;
    if (seen_ <= shown_) return Write::line;
    if (held_back() != next_count_) return Write::nothing;
    next_count_ *= 10;
    return Write::count;
}

}  // namespace cvn::bridge
