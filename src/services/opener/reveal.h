#pragma once
// Showing items selected in their folder's window, for anything that has files to show. Main
// thread.

#include <functional>

#include "platform/file_manager.h"
#include "services/opener/item_paths.h"

namespace cvn::services {

// One file-manager request for `group`. When no file manager is on the desktop, the folder opens
// with its default handler instead, so the person still sees it; a file manager that fails, or a
// folder that does not open, shows nothing. `done`, when set, runs once after either.
void reveal_group(platform::FileManager& file_manager, platform::Launcher& launcher, RevealGroup group,
                  std::function<void()> done = {});

}  // namespace cvn::services
