// What the request gate pays per request: parse the page URL and test it against the remote
// page pattern. The baseline is the cheapest check one could write by hand (a prefix compare of
// the origin), measured in the same run so the ratio can be read off the report.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "base/glob.h"
#include "base/url.h"
#include "base/url_pattern.h"

namespace {

constexpr std::string_view kServiceUrl = "https://mail.corvinelle.example/mail/inbox?page=2#m-42";
constexpr std::string_view kOriginPrefix = "https://mail.corvinelle.example/";

void baseline_prefix_compare(benchmark::State& state) {
    std::string url(kServiceUrl);
    for (auto _ : state) {
        benchmark::DoNotOptimize(url.data());
        bool match = url.starts_with(kOriginPrefix);
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(baseline_prefix_compare);

void url_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto url = cvn::base::Url::parse(kServiceUrl);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(url_parse);

void parse_and_test_remote_pattern(benchmark::State& state) {
    const auto pattern = cvn::base::remote_context_pattern("https://mail.corvinelle.example/*");
    for (auto _ : state) {
        auto url = cvn::base::Url::parse(kServiceUrl);
        bool match = url && pattern->test(*url);
        benchmark::DoNotOptimize(match);
    }
    if (!pattern->test(kServiceUrl)) state.SkipWithError("pattern does not match the service URL");
}
BENCHMARK(parse_and_test_remote_pattern);

void glob_https_scope(benchmark::State& state) {
    for (auto _ : state) {
        bool match = cvn::base::glob_match("https://*", kServiceUrl);
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(glob_https_scope);

}  // namespace
