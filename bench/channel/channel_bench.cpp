// Channel messages against bare script evaluations in the same web view, in one run.
//
//   channel_bench PAGE_BASE_URL [ROUNDS [COUNT]]
//
// PAGE_BASE_URL is where the demo service serves its test pages (https://localhost:8443/test/).
// The web view is the product's own. A round sends COUNT (100 000) small messages on a channel of
// the page's and takes the time until the page's channel has delivered the last of them, in
// order: from a worker thread, as a streaming command sends them, and on the main thread, as a
// command that answers at once sends them. The baseline is as many bare evaluations of a script
// that hands the page the same value, counted and checked for order the same way. Prints the
// medians of messages per second over ROUNDS (5) rounds and their ratios to the baseline.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/linux/main_thread.h"
#include "base/json.h"
#include "bridge/channel.h"
#include "bridge/page_outbox.h"
#include "page_driver.h"
#include "rows.h"

namespace {

using cvn::bench::call_page;
using cvn::bench::Clock;

constexpr double kTarget = 0.8;
constexpr auto kRoundTimeout = std::chrono::seconds(600);

struct Case {
    const char* title;
    const char* side;  // what the page listens with: "channel" or "bare"
    std::function<void(std::uint32_t channel)> send;
    double target = 0;  // on the ratio to the baseline; 0 for a row that only shows where time goes
    std::vector<double> rates;
};

// Messages per second of one round, or a failure when the page did not get them all in order.
cvn::Result<double> round(WebKitWebView* view, const Case& c, int count) {
    auto id =
        call_page(view, "return window.cvnBench.open('" + std::string(c.side) + "', " + std::to_string(count) + ")",
                  std::chrono::seconds(10));
    if (!id) return std::unexpected(id.error());
    const auto started = Clock::now();
    c.send(static_cast<std::uint32_t>(std::stoul(*id)));
    auto outcome = call_page(view, "return await window.cvnBench.finished()", kRoundTimeout);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome != "in order") return cvn::fail(std::string(c.title) + ": " + *outcome);
    return count / seconds;
}

int run(cvn::backend::linux::WebKitView& view, const std::string& base_url, int rounds, int count) {
    auto* engine_view = WEBKIT_WEB_VIEW(view.widget());
    const std::string url = base_url + "bench-channel.html";
    if (auto opened = cvn::bench::open_page(view, url); !opened) {
        std::fprintf(stderr, "channel_bench: %s\n", opened.error().message.c_str());
        return 2;
    }
    // The document the messages go to, as a command's invocation names it.
    const auto outbox = std::make_shared<cvn::bridge::PageOutbox>(cvn::backend::linux::post_to_main_later);
    const cvn::bridge::PageHandle page(cvn::backend::linux::WebKitView::find(engine_view), "https://localhost:8443",
                                       view.document(), true, outbox);
    const auto store = std::make_shared<cvn::bridge::ChannelStore>(cvn::bridge::RandomSource());
    const auto stream = [&](std::uint32_t channel_id) {
        cvn::bridge::Channel channel(page, channel_id, store);
        for (int i = 0; i < count; ++i) channel.send(cvn::base::JsonValue(i));
        channel.end();
    };

    std::jthread worker;
    std::vector<Case> cases;
    cases.push_back({"channel, sent from a worker thread",
                     "channel",
                     // The main thread serves the page meanwhile; the round ends with the last message.
                     [&](std::uint32_t id) { worker = std::jthread([&stream, id] { stream(id); }); },
                     kTarget,
                     {}});
    cases.push_back({"channel, sent on the main thread", "channel", stream, kTarget, {}});
    cases.push_back({"bare script evaluations",
                     "bare",
                     [&](std::uint32_t) {
                         for (int i = 0; i < count; ++i) {
                             const std::string script = "window.cvnBench.bare(" + std::to_string(i) + ")";
                             webkit_web_view_evaluate_javascript(engine_view, script.data(),
                                                                 static_cast<gssize>(script.size()), nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr);
                         }
                     },
                     0,
                     {}});

    std::printf("channel benchmark: engine %u.%u.%u, %d messages a round, medians of %d rounds\n",
                webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), count, rounds);
    for (int r = 0; r < rounds; ++r) {
        // Each round in another order, so that drift in the machine hits every case alike.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Case& c = cases[(i + static_cast<std::size_t>(r)) % cases.size()];
            auto rate = round(engine_view, c, count);
            if (worker.joinable()) worker.join();
            if (!rate) {
                std::fprintf(stderr, "channel_bench: %s\n", rate.error().message.c_str());
                return 2;
            }
            c.rates.push_back(*rate);
        }
    }
    const double bare = cvn::bench::median(cases.back().rates);
    std::printf("%-40s %12s  %6s  %s\n", "case", "messages", "ratio", "target");
    bool met = true;
    for (const Case& c : cases) {
        const double rate = cvn::bench::median(c.rates);
        std::printf("%-40s %10.0f/s  %6.3f  ", c.title, rate, rate / bare);
        if (c.target == 0) {
            std::printf("%s\n", &c == &cases.back() ? "(baseline)" : "(breakdown)");
        } else {
            met = met && rate / bare >= c.target;
            std::printf(">= %.2f  %s\n", c.target, rate / bare >= c.target ? "met" : "MISSED");
        }
    }
    std::printf("%s\n", met ? "target met" : "target missed");
    const std::string figure = "channel: " + std::to_string(count) + " small ordered messages";
    for (const Case& c : cases) {
        if (&c == &cases.back()) continue;
        char target[16] = "-";
        if (c.target != 0) std::snprintf(target, sizeof target, ">=%.2f", c.target);
        std::string title = c.title;
        title.erase(0, title.find_first_not_of(' '));
        cvn::bench::print_row(figure + " (" + title + ")", "/s", c.rates, cases.back().title, cases.back().rates,
                              target);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: channel_bench PAGE_BASE_URL [ROUNDS [COUNT]]\n");
        return 2;
    }
    const std::string base_url = argv[1];
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const int count = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 100000;
    return cvn::bench::with_product_view(
        "channel_bench", [&](cvn::backend::linux::WebKitView& view) { return run(view, base_url, rounds, count); });
}
