#include "backend/windows/shell_launcher.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/windows/item_path.h"
#include "backend/windows/message_loop.h"
#include "backend/windows/shell_worker.h"
#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

// An item identifier list, freed with ILFree.
struct ItemList {
    PIDLIST_ABSOLUTE list = nullptr;
    explicit ItemList(const std::wstring& path) : list(ILCreateFromPathW(path.c_str())) {}
    ItemList(ItemList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ItemList& operator=(ItemList&&) = delete;
    ~ItemList() {
        if (list != nullptr) ILFree(list);
    }
};

// "C:\a\b" is in "C:\a"; "C:\a" in "C:\". Nothing for a root.
std::optional<std::wstring> parent_of(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) return std::nullopt;
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

platform::ShowItemsOutcome show_in_folder(const std::vector<std::string>& item_uris) {
    std::vector<std::wstring> paths;
    for (const std::string& uri : item_uris) {
        auto path = path_from_file_uri(uri);
        if (!path) return platform::ShowItemsOutcome::failed;
        paths.push_back(std::move(*path));
    }
    if (paths.empty()) return platform::ShowItemsOutcome::requested;
    const auto folder_path = parent_of(paths.front());
    if (!folder_path) return platform::ShowItemsOutcome::failed;
    const ItemList folder(*folder_path);
    if (folder.list == nullptr) return platform::ShowItemsOutcome::failed;
    std::vector<ItemList> items;
    std::vector<PCUITEMID_CHILD> children;
    for (const std::wstring& path : paths) {
        items.emplace_back(path);
        if (items.back().list == nullptr) return platform::ShowItemsOutcome::failed;
    }
    for (const ItemList& item : items) children.push_back(reinterpret_cast<PCUITEMID_CHILD>(item.list));
    const HRESULT shown =
        SHOpenFolderAndSelectItems(folder.list, static_cast<UINT>(children.size()), children.data(), 0);
    return SUCCEEDED(shown) ? platform::ShowItemsOutcome::requested : platform::ShowItemsOutcome::failed;
}

}  // namespace

static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

std::string os_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) LocalFree(buffer);
    // The system ends its messages with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) message = L"Unknown error";
    return from_wide(message) + " (os error " + std::to_string(code) + ")";
}

void ShellLauncher::open_default(std::string uri, platform::LaunchDone done) {
    run_on_shell_worker([uri = std::move(uri), done = std::move(done)]() mutable {
        const std::wstring file = to_wide(uri);
        // No verb (the handler's default action), no owner, no parameters, a normal window.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = 0;
        info.hwnd = nullptr;
        info.lpVerb = nullptr;
        info.lpFile = file.c_str();
        info.lpParameters = nullptr;
        info.lpDirectory = nullptr;
        info.nShow = SW_SHOWNORMAL;
        Result<void> outcome;
        if (!ShellExecuteExW(&info)) {
            const DWORD code = GetLastError();
            outcome = fail(os_error_text(code), static_cast<int>(code));
        }
        if (done) post_to_main([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    });
}

void ShellFileManager::show_items(std::vector<std::string> item_uris,
                                  std::function<void(platform::ShowItemsOutcome)> done) {
    run_on_shell_worker([item_uris = std::move(item_uris), done = std::move(done)]() mutable {
        const platform::ShowItemsOutcome outcome = show_in_folder(item_uris);
        if (done) post_to_main([done = std::move(done), outcome] { done(outcome); });
    });
}

}  // namespace cvn::backend::windows
