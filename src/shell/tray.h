#pragma once

#include "app/application.h"

namespace cvn::shell {

// The setup step run once the main window exists: builds the tray menu and the tray icon.
Result<void> setup_tray(app::Application& app);

}  // namespace cvn::shell
