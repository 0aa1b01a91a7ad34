#pragma once
// The link opener: hands URLs and files to the person's own programs, within the capability's
// scope, and shows files selected in their folders.

#include <optional>
#include <string>

#include "app/service.h"
#include "bridge/plugin.h"
#include "platform/backend.h"
#include "services/worker/blocking_worker.h"
#include "services/opener/opener_scope.h"

namespace cvn::services {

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
    void release() override { worker_.stop(); }

    // What `initialise` takes from the application; both outlive the service.
    void attach(platform::Backend& backend, const config::CapabilityTables& capability, std::string_view service_host);

private:
    void open_url(bridge::Invocation invocation, bridge::Resolver resolver);
    void reveal_item_in_dir(bridge::Invocation invocation, bridge::Resolver resolver);
    void open_path(bridge::Invocation invocation, bridge::Resolver resolver);
    // Main thread. Resolves null when the handler started, else rejects with the launch failure.
    void launch(std::string uri, std::optional<bridge::Resolver> resolver);

    platform::Backend* backend_ = nullptr;
    OpenerScope url_scope_;
    OpenerScope path_scope_;
    std::string page_script_;
    BlockingWorker worker_;
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
