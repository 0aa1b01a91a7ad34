#pragma once

#include "app/service.h"
#include "bridge/plugin.h"

namespace cvn::services {

class OpenerService final : public app::Service {
public:
    OpenerService();

    std::string_view name() const override { return "opener"; }
    Result<void> initialise(app::Application& app) override;
    const bridge::Plugin* plugin() const override { return &plugin_; }

private:
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
