#pragma once
// Rows of the benchmark suite's table (the format is in bench/README.md): a C++ program prints
// them on its standard output beside its own report, and bench/suite reads them back.

#include <string_view>
#include <vector>

namespace cvn::bench {

// The interquartile range of `values` (linear between the closest ranks, ends included); 0 with
// fewer than two.
double interquartile_range(std::vector<double> values);

// One row: the medians and interquartile ranges of `ours` and `base` (a missing side prints as
// "-"); `target` bounds ours / base ("<=1.20", ">=0.90") or is "-".
void print_row(std::string_view figure, std::string_view unit, const std::vector<double>& ours,
               std::string_view baseline, const std::vector<double>& base, std::string_view target);

}  // namespace cvn::bench
