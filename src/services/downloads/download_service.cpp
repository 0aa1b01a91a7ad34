/*
 * Creates the downloads object for the start URL's origin and shares its ownership with the
 * application.
 */
#include "services/downloads/download_service.h"

#include "app/application.h"

namespace cvn::services {

Result<void> DownloadService::initialise(app::Application& app) {
    downloads_ = std::make_shared<Downloads>(app.backend(), app.config().start_url.origin());
    app.set_downloads(downloads_);
    return {};
}

}  // namespace cvn::services
