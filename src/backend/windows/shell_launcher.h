#pragma once
// The user's own programs, through the shell: the default handler of a URL, and Explorer showing
// items selected in their folder.

#include "platform/file_manager.h"

namespace cvn::backend::windows {

// "<the system's message> (os error <code>)", as a failed launch reports it.
std::string os_error_text(unsigned long code);

class ShellLauncher final : public platform::Launcher {
public:
    void open_default(std::string uri, platform::LaunchDone done) override;
};

class ShellFileManager final : public platform::FileManager {
public:
    void show_items(std::vector<std::string> item_uris, std::function<void(platform::ShowItemsOutcome)> done) override;
};

}  // namespace cvn::backend::windows
