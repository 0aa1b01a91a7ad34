#include "services/notification/notification_service.h"

namespace cvn::services {

Result<void> NotificationService::initialise(app::Application& /*app*/) { return {}; }

}  // namespace cvn::services
