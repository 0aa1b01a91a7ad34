#include "services/opener/opener_service.h"

namespace cvn::services {

Result<void> OpenerService::initialise(app::Application& /*app*/) { return {}; }

}  // namespace cvn::services
