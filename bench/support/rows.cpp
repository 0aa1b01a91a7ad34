/*
 * Prints benchmark samples as one tab-separated row, with "-" for whatever is missing so that the
 * number of columns stays fixed.
 */
#include "rows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "page_driver.h"

namespace cvn::bench {

namespace {

// Needs sorted, non-empty input: with no values, size() - 1 would wrap. For {1, 2, 3, 4} and p =
// 0.75 the position is 2.25, giving 3 + (4 - 3) * 0.25 = 3.25.
double quantile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // At p = 1 `below` is already the last index, so the neighbour is held there.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - static_cast<double>(below));
}

// Tabs and line breaks would split the row; names keep their words.
std::string field(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out.empty() ? "-" : out;
}

std::string value(const std::vector<double>& values, bool spread) {
    if (values.empty()) return "-";
    // One sample has no spread to show, so "-" is printed instead of the 0 interquartile_range
    // would return.
    if (spread && values.size() < 2) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", spread ? interquartile_range(values) : median(values));
    return text;
}

}  // namespace

double interquartile_range(std::vector<double> values) {
    if (values.size() < 2) return 0;
    std::sort(values.begin(), values.end());
    return quantile(values, 0.75) - quantile(values, 0.25);
}

void print_row(std::string_view figure, std::string_view unit, const std::vector<double>& ours,
               std::string_view baseline, const std::vector<double>& base, std::string_view target) {
    std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", field(figure).c_str(), field(unit).c_str(),
                value(ours, false).c_str(), value(ours, true).c_str(), field(baseline).c_str(),
                value(base, false).c_str(), value(base, true).c_str(), field(target).c_str());
    // Sends the row out at once, even when output is piped and so buffered in blocks.
    std::fflush(stdout);
}

}  // namespace cvn::bench
