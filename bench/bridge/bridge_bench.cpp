// The page bridge against bare transports in the same web view, in one run.
//
//   bridge_bench PAGE_BASE_URL [ROUNDS [WORD [SIDE]]]
//
// PAGE_BASE_URL is where the demo service serves its test pages (https://localhost:8443/test/).
// The web view is the product's own (window, view, document-start scripts, schemes, the real
// bridge with the real services behind it); the baseline scheme and message handler are added to
// that view's context and content manager. Prints medians over ROUNDS rounds and their ratios;
// with WORD, only the cases whose title holds it, and with SIDE (product or bare) only that side
// of them (for profiling one).

#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "bare_transport.h"
#include "base/json.h"
#include "page_driver.h"

namespace {

using cvn::Result;
using cvn::fail;
using cvn::bench::call_page;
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

struct Case {
    std::string title;
    std::string name;     // measurement in the page
    std::string options;  // JSON object handed to it
    bool higher_is_better = false;
    double target = 0;  // bound on bridge / bare; 0 for a breakdown row without a target
};

struct Outcome {
    std::string title;
    double bridge = 0, bare = 0, ratio = 0, target = 0;
    bool higher_is_better = false;
    bool met = false;
    std::string bridge_answer, bare_answer;
};

std::string format_value(double value, bool rate) {
    char text[32];
    if (rate) {
        std::snprintf(text, sizeof text, "%8.0f/s", value);
    } else {
        std::snprintf(text, sizeof text, "%8.3f ms", value);
    }
    return text;
}

Result<Outcome> run_case(WebKitWebView* view, const Case& c, int rounds, const std::string& side) {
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
    if (!json || !json->is_object()) return fail("the page gave no measurements for " + c.title + ": " + *text);
    Outcome out;
    out.title = c.title;
    out.bridge = median(numbers(json->find("product")));
    out.bare = median(numbers(json->find("bare")));
    if (out.bridge <= 0 || out.bare <= 0) return fail("empty measurements for " + c.title + ": " + *text);
    out.higher_is_better = c.higher_is_better;
    out.target = c.target;
    out.ratio = out.bridge / out.bare;
    out.met = c.target == 0 || (c.higher_is_better ? out.ratio >= c.target : out.ratio <= c.target);
    if (const auto* sample = json->find("sample")) {
        if (const auto* answer = sample->find("product")) out.bridge_answer = cvn::base::to_json(*answer);
        if (const auto* answer = sample->find("bare")) out.bare_answer = cvn::base::to_json(*answer);
    }
    return out;
}

void print(const Outcome& o) {
    std::printf("%-40s %s  %s  %6.3f  ", o.title.c_str(), format_value(o.bridge, o.higher_is_better).c_str(),
                format_value(o.bare, o.higher_is_better).c_str(), o.ratio);
    if (o.target == 0) {
        std::printf("(breakdown)\n");
    } else {
        std::printf("%s %.2f  %s\n", o.higher_is_better ? ">=" : "<=", o.target, o.met ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

std::string payload_options(std::size_t size, int count) {
    return "{\"size\":" + std::to_string(size) + ",\"count\":" + std::to_string(count) + ",\"warmup\":2}";
}

int run(cvn::backend::linux::WebKitView& view, const std::string& base_url, int rounds,
        const std::string& only, const std::string& side) {
    auto* engine_view = WEBKIT_WEB_VIEW(view.widget());
    std::printf("bridge benchmark: engine %u.%u.%u, %d rounds per case, medians of the rounds\n",
                webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), rounds);

    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = 1024 * kKiB;
    const std::vector<Case> scheme_cases = {
        {"scheme round trip, sequential", "latency", R"({"count":200,"warmup":50})", false, 1.25},
        {"scheme round trips, 64 in flight", "throughput", R"({"count":1280,"width":64,"warmup":64})", true, 0.8},
        // Where the time goes (in the "bridge" column, against the bare scheme as it is): the bare
        // scheme given the bridge's three request headers.
        {"  bare with the bridge's headers, seq.", "headers", R"({"count":200,"warmup":50})", false, 0},
        // The floor the protocol itself sets: the bare scheme with the bridge's URL, request and
        // answer headers, and the answer's headers read, but no bridge on either side.
        {"  bare shaped like the bridge, 64", "shaped", R"({"count":1280,"width":64,"warmup":64})", true, 0},
        {"ArrayBuffer 64 KiB", "payload", payload_options(64 * kKiB, 50), false, 1.2},
        {"ArrayBuffer 1 MiB", "payload", payload_options(1 * kMiB, 20), false, 1.2},
        {"ArrayBuffer 8 MiB", "payload", payload_options(8 * kMiB, 5), false, 1.2},
        {"ArrayBuffer 32 MiB", "payload", payload_options(32 * kMiB, 3), false, 1.2},
    };
    const std::vector<Case> message_cases = {
        {"postMessage round trip, sequential", "message", R"({"count":200,"warmup":50})", false, 1.5},
        // The bare round trip answered by a call of the bridge's answer shape, an identifier and a
        // value, against the bare one answered by a call with the identifier alone. The engine runs
        // a script that is one call with a single literal argument without compiling it; any other
        // script it compiles first, and the bridge's answer script, of a form the protocol fixes,
        // is one of those.
        {"  bare answered with an id and a value", "answerShape", R"({"count":200,"warmup":50})", false, 0},
    };

    std::vector<Outcome> outcomes;
    const auto run_page = [&](const std::string& page, const std::vector<Case>& all) -> bool {
        std::vector<Case> cases;
        std::copy_if(all.begin(), all.end(), std::back_inserter(cases),
                     [&](const Case& c) { return c.title.find(only) != std::string::npos; });
        if (cases.empty()) return true;
        if (auto opened = open_page(view, base_url + page); !opened) {
            std::fprintf(stderr, "bridge_bench: %s\n", opened.error().message.c_str());
            return false;
        }
        std::printf("\npage %s%s\n%-40s %11s  %11s  %6s  %s\n", base_url.c_str(), page.c_str(), "case", "bridge",
                    "bare", "ratio", "target");
        for (const Case& c : cases) {
            auto outcome = run_case(engine_view, c, rounds, side);
            if (!outcome) {
                std::fprintf(stderr, "bridge_bench: %s: %s\n", c.title.c_str(), outcome.error().message.c_str());
                return false;
            }
            print(*outcome);
            outcomes.push_back(std::move(*outcome));
        }
        return true;
    };
    if (!run_page("bench-bridge.html", scheme_cases)) return 2;
    if (!run_page("bench-bridge-csp.html", message_cases)) return 2;

    if (outcomes.empty()) {
        std::fprintf(stderr, "bridge_bench: no case matches \"%s\"\n", only.c_str());
        return 2;
    }
    // What each side answered, so a reader can see the bridge went all the way to the command.
    std::printf("\nanswers: bridge %s, bare %s\n", outcomes.front().bridge_answer.c_str(),
                outcomes.front().bare_answer.c_str());
    std::printf("bare scheme requests %zu, of which CORS preflights %zu\n", cvn::bench::BareTransport::requests(),
                cvn::bench::BareTransport::preflights());
    const auto targets = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.target != 0; });
    const auto missed = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.met; });
    if (missed == 0) {
        std::printf("all %td targets met\n", targets);
    } else {
        std::printf("%td of %td targets missed\n", missed, targets);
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
    if (!side.empty() && side != "product" && side != "bare") {
        std::fprintf(stderr, "bridge_bench: SIDE is product or bare, not %s\n", side.c_str());
        return 2;
    }

    return cvn::bench::with_product_view("bridge_bench", [&](cvn::backend::linux::WebKitView& view) {
        cvn::bench::BareTransport bare(WEBKIT_WEB_VIEW(view.widget()));
        return run(view, base_url, rounds, only, side);
    });
}
