/*
 * Asks the file manager to show each group's items, and may open the folder through the launcher
 * when there is no file manager. Several groups go out as separate requests whose answers meet in
 * one shared countdown, and the last answer reports completion.
 */
#include "services/opener/reveal.h"

#include <memory>
#include <utility>

namespace cvn::services {

void reveal_group(platform::FileManager& file_manager, platform::Launcher& launcher, RevealGroup group,
                  std::function<void()> done, bool may_open_folder) {
    // Shared because either the show answer or the launch answer nested inside it ends the call.
    // `launcher` is held by reference, so it must outlive the show answer.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    file_manager.show_items(std::move(group.item_uris), [&launcher, folder = std::move(group.folder_uri), finish,
                                                         may_open_folder](platform::ShowItemsOutcome outcome) {
        if (outcome != platform::ShowItemsOutcome::no_file_manager || !may_open_folder) {
            if (*finish) (*finish)();
            return;
        }
        launcher.open_default(folder, [finish](const Result<void>&) {
            if (*finish) (*finish)();
        });
    });
}

void reveal_groups(platform::FileManager& file_manager, platform::Launcher& launcher, std::vector<RevealGroup> groups,
                   std::function<void()> done) {
    if (groups.size() > kMaxRevealFolders) groups.resize(kMaxRevealFolders);
    if (groups.empty()) {
        if (done) done();
        return;
    }
    struct Left {
        std::size_t count;
        std::function<void()> done;
    };
    // The count is complete before the first request, so an answer arriving inside the loop cannot
    // reach zero early: three groups count 3, 2, 1, 0.
    auto left = std::make_shared<Left>(Left{groups.size(), std::move(done)});
    for (std::size_t i = 0; i < groups.size(); ++i) {
        reveal_group(
            file_manager, launcher, std::move(groups[i]),
            [left] {
                if (--left->count == 0 && left->done) std::exchange(left->done, {})();
            },
            i < kMaxRevealFolderLaunches);
    }
}

}  // namespace cvn::services
