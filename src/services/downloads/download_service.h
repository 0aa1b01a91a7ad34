#pragma once

#include <memory>

#include "app/service.h"
#include "services/downloads/downloads.h"

namespace cvn::services {

// Hands the application's web views the downloads policy, so that what the pages download is
// saved and shown as it decides.
class DownloadService final : public app::Service {
public:
    std::string_view name() const override { return "downloads"; }
    Result<void> initialise(app::Application& app) override;

private:
    std::shared_ptr<Downloads> downloads_;
};

}  // namespace cvn::services
