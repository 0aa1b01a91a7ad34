#pragma once

#include "app/service.h"

namespace cvn::shell {

class SingleInstanceService final : public app::Service {
public:
    std::string_view name() const override { return "single-instance"; }
    Result<void> initialise(app::Application& app) override;
};

}  // namespace cvn::shell
