/*
 * Shows a group's items through the file manager, or opens their folder when there is none, and
 * then calls `done` if one was given.
 */
#include "services/opener/reveal.h"

#include <memory>
#include <utility>

namespace cvn::services {

void reveal_group(platform::FileManager& file_manager, platform::Launcher& launcher, RevealGroup group,
                  std::function<void()> done) {
    // Shared because both callbacks need it; `launcher` is held by reference and must outlive
    // them.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    file_manager.show_items(std::move(group.item_uris), [&launcher, folder = std::move(group.folder_uri),
                                                         finish](platform::ShowItemsOutcome outcome) {
        if (outcome != platform::ShowItemsOutcome::no_file_manager) {
            if (*finish) (*finish)();
            return;
        }
        launcher.open_default(folder, [finish](const Result<void>&) {
            if (*finish) (*finish)();
        });
    });
}

}  // namespace cvn::services
