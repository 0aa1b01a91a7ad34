#pragma once

#include "app/service.h"

namespace cvn::services {

class NotificationService final : public app::Service {
public:
    std::string_view name() const override { return "notification"; }
    Result<void> initialise(app::Application& app) override;
};

}  // namespace cvn::services
