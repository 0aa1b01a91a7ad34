#include "shell/tray.h"

namespace cvn::shell {

Result<void> setup_tray(app::Application& /*app*/) { return {}; }

}  // namespace cvn::shell
