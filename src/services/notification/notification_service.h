#pragma once

#include "app/service.h"
#include "bridge/command_service.h"

namespace cvn::services {

class NotificationService final : public app::Service, public bridge::CommandService {
public:
    std::string_view name() const override { return "notification"; }
    Result<void> initialise(app::Application& app) override;

    // The commands this service implements; the other granted ones are "not found".
    bool handles(std::string_view command) const override;
    void invoke(bridge::Invocation invocation, bridge::Resolver resolver) override;
};

}  // namespace cvn::services
