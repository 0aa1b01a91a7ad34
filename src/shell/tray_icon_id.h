#pragma once

#include <string>
#include <string_view>

namespace cvn::shell {

// "<pid>-<n>", n taken from a process-wide counter that starts at 1. Safe from any thread.
std::string next_tray_icon_id(std::string_view process_id);

}  // namespace cvn::shell
