#pragma once
// Showing items selected in their folder's window, for anything that has files to show. Main
// thread.

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/file_manager.h"
#include "services/opener/item_paths.h"

namespace cvn::services {

// Folders one call shows at most, and of those, how many open with their default handler (a new
// process each) when no file manager is on the desktop. The items of further folders are checked
// like the rest but not shown.
inline constexpr std::size_t kMaxRevealFolders = 4;
inline constexpr std::size_t kMaxRevealFolderLaunches = 2;

// One file-manager request for `group`. When no file manager is on the desktop and
// `may_open_folder` holds, the folder opens with its default handler instead, so the person still
// sees it; a file manager that fails, or a folder that does not open, shows nothing. `done`, when
// set, runs once after either.
void reveal_group(platform::FileManager& file_manager, platform::Launcher& launcher, RevealGroup group,
                  std::function<void()> done = {}, bool may_open_folder = true);

// `reveal_group` for the first kMaxRevealFolders of `groups`, the first kMaxRevealFolderLaunches of
// them allowed to open their folder; `done` runs once, after the last of them has its answer (at
// once for none).
void reveal_groups(platform::FileManager& file_manager, platform::Launcher& launcher, std::vector<RevealGroup> groups,
                   std::function<void()> done);

}  // namespace cvn::services
