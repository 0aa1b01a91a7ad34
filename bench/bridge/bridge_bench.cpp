// The page bridge against bare transports in the same web view, in one run.
//
//   bridge_bench PAGE_BASE_URL [ROUNDS [WORD [SIDE]]]
//
// PAGE_BASE_URL is where the demo service serves its test pages (https://localhost:8443/test/).
// The web view is the product's own (window, view, document-start scripts, schemes, the real
// bridge with the real services behind it); the baseline scheme and message handler are added to
// that view's context and content manager, with a script world of the baseline's own. Prints
// medians over ROUNDS rounds and their ratios, each row also as a line of the benchmark suite's
// table ("row" and tab-separated fields); with WORD, only the figures that hold it, and with SIDE
// (one of the names in main) only that side of their cases (for profiling one).

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bare_transport.h"
#include "base/json.h"
#include "page_driver.h"

namespace {

using cvn::fail;
using cvn::Result;
using cvn::bench::call_page;
using cvn::bench::interquartile_range;
using cvn::bench::median;
using cvn::bench::open_page;

constexpr auto kCaseTimeout = std::chrono::seconds(600);

std::vector<double> numbers(const cvn::base::JsonValue* array) {
    std::vector<double> out;
    if (array == nullptr || !array->is_array()) return out;
    for (const auto& item : array->as_array()) {
        if (item.is_number()) out.push_back(item.as_number().value);
    }
    return out;
}

// One figure of a case: the product's side against one baseline side of the same case.
struct Row {
    std::string baseline;  // side in the page
    std::string label;     // the baseline's name in the table
    std::string target;    // "<=1.25", ">=0.90", or "-" for a row shown for information
};

struct Case {
    std::string figure;
    std::string name;     // measurement in the page
    std::string options;  // JSON object handed to it
    bool rate = false;    // calls per second (higher is better) instead of ms per call
    std::vector<Row> rows;
    std::string ours = "product";  // the side the rows measure
};

struct Figures {
    std::vector<double> ours, base;
};

bool met(double ratio, const std::string& target) {
    if (target == "-") return true;
    const double bound = std::atof(target.c_str() + 2);
    return target.starts_with(">=") ? ratio >= bound : ratio <= bound;
}

// Prints each row twice: for a reader, and in the suite's tab-separated form.
int print(const Case& c, const Row& row, const Figures& f) {
    const double ours = median(f.ours), base = median(f.base);
    const double ratio = ours / base;
    const char* unit = c.rate ? "/s" : "ms";
    std::printf("%-44s %-40s %10.3f %-2s %10.3f %-2s %6.3f  %-6s %s\n", c.figure.c_str(), row.label.c_str(), ours, unit,
                base, unit, ratio, row.target.c_str(),
                row.target == "-"        ? ""
                : met(ratio, row.target) ? "met"
                                         : "MISSED");
    std::printf("row\t%s\t%s\t%.6g\t%.6g\t%s\t%.6g\t%.6g\t%s\n", c.figure.c_str(), unit, ours,
                interquartile_range(f.ours), row.label.c_str(), base, interquartile_range(f.base), row.target.c_str());
    std::fflush(stdout);
    return row.target == "-" ? 0 : met(ratio, row.target) ? 0 : 1;
}

Result<cvn::base::JsonValue> run_case(WebKitWebView* view, const Case& c, int rounds, const std::string& side) {
    std::string options = c.options;
    options.insert(1, "\"rounds\":" + std::to_string(rounds) + ",");
    if (!side.empty()) {
        std::string quoted_side;
        cvn::base::append_json_string(quoted_side, side);
        options.insert(1, "\"side\":" + quoted_side + ",");
    }
    std::string quoted_name;
    cvn::base::append_json_string(quoted_name, c.name);
    auto text = call_page(view, "return await window.cvnBench.run(" + quoted_name + ", " + options + ")", kCaseTimeout);
    if (!text) return std::unexpected(text.error());
    auto json = cvn::base::parse_json(*text);
    if (!json || !json->is_object()) return fail("the page gave no measurements for " + c.figure + ": " + *text);
    return std::move(*json);
}

std::string payload_options(std::size_t size, int count) {
    return "{\"size\":" + std::to_string(size) + ",\"count\":" + std::to_string(count) + ",\"warmup\":2}";
}

int run(cvn::backend::linux::WebKitView& view, const std::string& base_url, int rounds, const std::string& only,
        const std::string& side) {
    auto* engine_view = WEBKIT_WEB_VIEW(view.widget());
    std::printf("bridge benchmark: engine %u.%u.%u, %d rounds per case, medians of the rounds\n",
                webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), rounds);

    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = 1024 * kKiB;
    const std::string fetch = "bare custom-scheme fetch";
    // Each with a row of where the time goes: the bare request with the bytes sent from another
    // script world, handed over as a view in an event, as the bridge's page half hands them.
    const auto payload = [&](std::string size_text, std::size_t size, int count) {
        return std::vector<Case>{{"bridge: ArrayBuffer " + size_text,
                                  "payload",
                                  payload_options(size, count),
                                  false,
                                  {{"bare", fetch, "<=1.20"}}},
                                 {"bare ArrayBuffer " + size_text + ", sent from another world",
                                  "payload",
                                  payload_options(size, count),
                                  false,
                                  {{"bare", fetch, "-"}},
                                  "world"}};
    };
    std::vector<Case> scheme_cases = {
        {"bridge: scheme round trip, sequential",
         "latency",
         R"({"count":500,"warmup":50})",
         false,
         {{"bare", fetch, "<=1.25"}}},
        // Where the time goes: the bare scheme given the bridge's three request headers.
        {"bare with the bridge's headers, sequential",
         "latency",
         R"({"count":500,"warmup":50})",
         false,
         {{"bare", fetch, "-"}},
         "headers"},
        // And the request shaped like the bridge's sent from a script world of its own, the page
        // asking and being answered by events on its window, as the bridge's two halves do.
        {"bare shaped, sent from another world, sequential",
         "latency",
         R"({"count":500,"warmup":50})",
         false,
         {{"bare", fetch, "-"}},
         "world"},
        // And the bridge without its page half: the page sends the request event itself, so this is
        // the bridge's own world, the crossings and the native side.
        {"bridge without its page half, sequential",
         "latency",
         R"({"count":500,"warmup":50})",
         false,
         {{"bare", fetch, "-"}},
         "ownWorld"},
        // Against the floor the protocol itself sets: the bare scheme with the bridge's URL, request
        // and answer headers, and the answer's headers read, but no bridge on either side.
        {"bridge: scheme round trips, 64 in flight",
         "throughput",
         R"({"count":6400,"width":64,"warmup":64})",
         true,
         {{"shaped", "bare shaped like the bridge, 64", ">=0.90"}, {"bare", fetch + ", 64", "-"}}},
        // Where the time goes: the shaped request sent from a script world of its own, the page
        // asking and being answered by events on its window, as the bridge's two halves do.
        {"bare shaped, sent from another world, 64",
         "throughput",
         R"({"count":6400,"width":64,"warmup":64})",
         true,
         {{"shaped", "bare shaped like the bridge, 64", "-"}},
         "world"},
    };
    for (const auto& [text, size, count] : {std::tuple{"64 KiB", 64 * kKiB, 100}, std::tuple{"1 MiB", kMiB, 40},
                                            std::tuple{"8 MiB", 8 * kMiB, 10}, std::tuple{"32 MiB", 32 * kMiB, 6}}) {
        for (Case& c : payload(text, size, count)) scheme_cases.push_back(std::move(c));
    }
    // The bare script message answered by a call of the bridge's answer shape, an identifier and a
    // value, and the one answered by a call with the identifier alone: the engine runs a script
    // that is one call with a single literal argument without compiling it, any other it compiles.
    const std::vector<Case> message_cases = {
        {"bridge: postMessage round trip, sequential",
         "message",
         R"({"count":200,"warmup":50})",
         false,
         {{"answerShape", "bare answered with an id and a value", "<=1.20"},
          {"bare", "bare answered with an id", "-"}}},
        // What the other ways of answering cost the engine: a call of one fixed function with the
        // identifier and the value's JSON text as arguments, and the message's own reply.
        {"bare postMessage answered by a fixed function's call",
         "message",
         R"({"count":200,"warmup":50})",
         false,
         {{"answerShape", "bare answered with an id and a value", "-"}},
         "called"},
        {"bare postMessage answered by its own reply",
         "message",
         R"({"count":200,"warmup":50})",
         false,
         {{"answerShape", "bare answered with an id and a value", "-"}},
         "replied"},
    };

    int cases_run = 0, targets = 0, missed = 0;
    std::string answers;
    const auto run_page = [&](const std::string& page, const std::vector<Case>& all) -> bool {
        std::vector<Case> cases;
        std::copy_if(all.begin(), all.end(), std::back_inserter(cases),
                     [&](const Case& c) { return c.figure.find(only) != std::string::npos; });
        if (cases.empty()) return true;
        if (auto opened = open_page(view, base_url + page); !opened) {
            std::fprintf(stderr, "bridge_bench: %s\n", opened.error().message.c_str());
            return false;
        }
        std::printf("\npage %s%s\n", base_url.c_str(), page.c_str());
        // Cases that share a measurement in the page (their figures differ in the side they read) run it once.
        std::string last_options, last_name;
        cvn::base::JsonValue json;
        for (const Case& c : cases) {
            if (c.name != last_name || c.options != last_options) {
                auto measured = run_case(engine_view, c, rounds, side);
                if (!measured) {
                    std::fprintf(stderr, "bridge_bench: %s: %s\n", c.figure.c_str(), measured.error().message.c_str());
                    return false;
                }
                json = std::move(*measured);
                last_name = c.name;
                last_options = c.options;
            }
            ++cases_run;
            for (const Row& row : c.rows) {
                Figures f{numbers(json.find(c.ours)), numbers(json.find(row.baseline))};
                if (f.ours.empty() || f.base.empty()) {
                    std::fprintf(stderr, "bridge_bench: empty measurements for %s\n", c.figure.c_str());
                    return false;
                }
                if (row.target != "-") ++targets;
                missed += print(c, row, f);
            }
            if (answers.empty()) {
                if (const auto* sample = json.find("sample")) {
                    const auto* ours = sample->find("product");
                    const auto* bare = sample->find("bare");
                    if (ours != nullptr && bare != nullptr) {
                        answers = "bridge " + cvn::base::to_json(*ours) + ", bare " + cvn::base::to_json(*bare);
                    }
                }
            }
        }
        return true;
    };
    if (!run_page("bench-bridge.html", scheme_cases)) return 2;
    if (!run_page("bench-bridge-csp.html", message_cases)) return 2;

    if (cases_run == 0) {
        std::fprintf(stderr, "bridge_bench: no case matches \"%s\"\n", only.c_str());
        return 2;
    }
    // What each side answered, so a reader can see the bridge went all the way to the command.
    std::printf("\nanswers: %s\n", answers.c_str());
    std::printf("bare scheme requests %zu, of which CORS preflights %zu\n", cvn::bench::BareTransport::requests(),
                cvn::bench::BareTransport::preflights());
    if (missed == 0) {
        std::printf("all %d targets met\n", targets);
    } else {
        std::printf("%d of %d targets missed\n", missed, targets);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: bridge_bench PAGE_BASE_URL [ROUNDS [WORD [SIDE]]]\n");
        return 2;
    }
    const std::string base_url = argv[1];
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9;
    const std::string only = argc >= 4 ? argv[3] : "";
    const std::string side = argc == 5 ? argv[4] : "";
    constexpr std::array<std::string_view, 9> kSides = {"product",     "headers", "shaped",  "world", "ownWorld",
                                                        "answerShape", "called",  "replied", "bare"};
    if (!side.empty() && std::find(kSides.begin(), kSides.end(), side) == kSides.end()) {
        std::fprintf(stderr,
                     "bridge_bench: SIDE is one of product, headers, shaped, world, ownWorld, answerShape, "
                     "called, replied and bare, not %s\n",
                     side.c_str());
        return 2;
    }

    return cvn::bench::with_product_view("bridge_bench", [&](cvn::backend::linux::WebKitView& view) {
        cvn::bench::BareTransport bare(WEBKIT_WEB_VIEW(view.widget()));
        return run(view, base_url, rounds, only, side);
    });
}
