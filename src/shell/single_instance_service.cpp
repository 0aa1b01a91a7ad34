#include "shell/single_instance_service.h"

namespace cvn::shell {

Result<void> SingleInstanceService::initialise(app::Application& /*app*/) { return {}; }

}  // namespace cvn::shell
