#pragma once
// The link opener: hands URLs and files to the person's own programs, within the capability's
// scope, and shows files selected in their folders.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/service.h"
#include "base/token_bucket.h"
#include "bridge/plugin.h"
#include "platform/backend.h"
#include "services/opener/opener_scope.h"
#include "services/worker/blocking_worker.h"

namespace cvn::services {

// reveal_item_in_dir, bounded for a page that calls it in a loop: each document may call it
// kRevealBurst times at once, then once each kRevealRefill; one call is served at a time and at
// most kMaxWaitingReveals wait their turn.
inline constexpr std::size_t kRevealBurst = 5;
inline constexpr std::chrono::seconds kRevealRefill{2};
inline constexpr std::size_t kMaxWaitingReveals = 4;
// Documents whose reveal budgets are remembered; the least recently seen is forgotten first.
inline constexpr std::size_t kRevealBudgetDocuments = 8;
inline constexpr std::string_view kRevealTooOftenText = "reveal_item_in_dir is called too often: try again in a moment";
inline constexpr std::string_view kRevealBusyText = "too many reveal_item_in_dir calls are waiting: try again later";

// The link-click script for pages of the service at `service_host` ("host" or "host:port").
std::string link_click_script(std::string_view service_host);

// The text a failed launch rejects with: the system's message, and its error number where it has one.
std::string launch_failure_text(const Error& error);

class OpenerService final : public app::Service {
public:
    OpenerService();

    std::string_view name() const override { return "opener"; }
    Result<void> initialise(app::Application& app) override;
    std::string_view page_script() const override { return page_script_; }
    const bridge::Plugin* plugin() const override { return &plugin_; }
    bool open_outside(std::string_view url) override;
    void release() override;

    // What `initialise` takes from the application; both outlive the service.
    void attach(platform::Backend& backend, const config::CapabilityTables& capability, std::string_view service_host);
    // Where the reveal budgets read the time; the steady clock unless a test steps its own.
    void set_clock(std::function<base::TokenBucket::Clock::time_point()> clock) { clock_ = std::move(clock); }

private:
    void open_url(bridge::Invocation invocation, bridge::Resolver resolver);
    void reveal_item_in_dir(bridge::Invocation invocation, bridge::Resolver resolver);
    void open_path(bridge::Invocation invocation, bridge::Resolver resolver);
    // Main thread. Resolves null when the handler started, else rejects with the launch failure.
    void launch(std::string uri, std::optional<bridge::Resolver> resolver);

    // The reveal calls waiting and the one being served, shared with the answers that finish it.
    struct Reveals {
        struct Budget {
            bridge::PageHandle page;
            base::TokenBucket bucket;
        };
        struct Call {
            std::vector<std::string> paths;
            bridge::Resolver resolver;
        };
        std::mutex mutex;
        std::deque<Budget> budgets;  // least recently seen first
        std::deque<Call> waiting;
        bool serving = false;
        bool stopped = false;
    };
    // Starts the next waiting call when none is being served.
    static void serve_next(const std::shared_ptr<Reveals>& reveals, platform::Backend* backend, BlockingWorker& worker);

    platform::Backend* backend_ = nullptr;
    std::shared_ptr<Reveals> reveals_ = std::make_shared<Reveals>();
    std::function<base::TokenBucket::Clock::time_point()> clock_ = [] { return base::TokenBucket::Clock::now(); };
    OpenerScope url_scope_;
    OpenerScope path_scope_;
    std::string page_script_;
    BlockingWorker worker_;
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
