#pragma once

#include "app/service.h"
#include "bridge/plugin.h"

namespace cvn::services {

class NotificationService final : public app::Service {
public:
    NotificationService();

    std::string_view name() const override { return "notification"; }
    Result<void> initialise(app::Application& app) override;
    const bridge::Plugin* plugin() const override { return &plugin_; }

private:
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
