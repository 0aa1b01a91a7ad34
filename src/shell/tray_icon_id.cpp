#include "shell/tray_icon_id.h"

#include <atomic>

#include "platform/tray_icon.h"

namespace cvn::shell {

std::string next_tray_icon_id() {
    static std::atomic<unsigned long> counter{1};
    return platform::process_id_text() + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace cvn::shell
