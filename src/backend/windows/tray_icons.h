#pragma once
// The notification-area icon (version 4 of the shell's interface) and its popup menu. Main thread.

#include <windows.h>

#include <memory>

#include "base/error.h"
#include "platform/image.h"
#include "platform/tray_icon.h"

namespace cvn::backend::windows {

// An icon handle of the image, straight alpha; null when the system cannot make one. The caller
// destroys it.
HICON icon_from_rgba(const platform::RgbaImage& image);

class NotificationAreaFacility final : public platform::TrayFacility {
public:
    Result<std::unique_ptr<platform::TrayIcon>> create_tray_icon(platform::TrayIconDescription description) override;
};

}  // namespace cvn::backend::windows
