/*
 * Asks the shell for two of the current user's folders and returns their paths as std::string.
 * Both lookups share one helper, which copies the path out of the shell's buffer and frees it
 * before looking at the outcome, so no return leaks it.
 */
#include "backend/windows/known_folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

Result<std::string> known_folder(REFKNOWNFOLDERID id, const char* what) {
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The buffer is the caller's to free even when the call fails.
    std::wstring folder = SUCCEEDED(hr) && path != nullptr ? std::wstring(path) : L"";
    // A null pointer is accepted here and does nothing.
    CoTaskMemFree(path);
    if (FAILED(hr))
        return fail(std::string("the shell does not say where the ") + what + " folder is", static_cast<int>(hr));
    return from_wide(folder);
}

}  // namespace

Result<std::string> download_folder() { return known_folder(FOLDERID_Downloads, "download"); }

Result<std::string> local_app_data_folder() { return known_folder(FOLDERID_LocalAppData, "local application data"); }

}  // namespace cvn::backend::windows
