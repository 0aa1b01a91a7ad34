#pragma once

#include "platform/tray_icon.h"

namespace cvn::backend::linux {

// The tray of this desktop, one for the process. Main thread.
platform::TrayFacility& desktop_tray_facility();

}  // namespace cvn::backend::linux
