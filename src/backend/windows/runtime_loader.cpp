#include "backend/windows/runtime_loader.h"

#include <mutex>
#include <vector>

#include "backend/windows/webview2_environment_options.h"
#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

std::mutex caller_lock;
RuntimeCaller& runtime_caller() {
    static RuntimeCaller caller;
    return caller;
}

RuntimeCaller current_caller() {
    std::scoped_lock lock(caller_lock);
    RuntimeCaller caller = runtime_caller();
    if (caller.executable_name.empty()) {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0) break;
            if (length < path.size()) {
                path.resize(length);
                const auto slash = path.find_last_of(L"\\/");
                caller.executable_name = from_wide(slash == std::wstring::npos ? path : path.substr(slash + 1));
                break;
            }
            path.resize(path.size() * 2);
        }
    }
    return caller;
}

RuntimeLookup look_up(PCWSTR browser_folder) {
    const WindowsRuntimeSystem system;
    RuntimeOverrides overrides = runtime_overrides(system, current_caller());
    // A folder the caller names is used as a fixed runtime, as the variable's would be.
    if (browser_folder != nullptr && *browser_folder != L'\0') overrides.browser_folder = from_wide(browser_folder);
    return find_runtime(system, overrides);
}

HRESULT lookup_failure(const RuntimeLookup& lookup) {
    return HRESULT_FROM_WIN32(lookup.failure == RuntimeLookupFailure::not_supported ? ERROR_NOT_SUPPORTED
                                                                                    : ERROR_FILE_NOT_FOUND);
}

// The runtime hands its result to a single-threaded apartment's message loop.
HRESULT apartment_check() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (FAILED(hr)) return CO_E_NOTINITIALIZED;
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
    return S_OK;
}

}  // namespace

std::optional<std::string> WindowsRuntimeSystem::environment(std::string_view name) const {
    const std::wstring wide = to_wide(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
    if (length >= needed) return std::nullopt;  // changed under us
    value.resize(length);
    return from_wide(value);
}

std::optional<std::string> WindowsRuntimeSystem::registry_string(RegistryView view, std::string_view key,
                                                                 std::string_view value) const {
    HKEY root = view == RegistryView::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    DWORD flags = RRF_RT_REG_SZ;
    if (view == RegistryView::machine_64) flags |= RRF_SUBKEY_WOW6464KEY;
    if (view == RegistryView::machine_32) flags |= RRF_SUBKEY_WOW6432KEY;
    const std::wstring wide_key = to_wide(key);
    const std::wstring wide_value = to_wide(value);
    DWORD bytes = 0;
    if (RegGetValueW(root, wide_key.c_str(), wide_value.c_str(), flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, wide_key.c_str(), wide_value.c_str(), flags, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return from_wide(text);
}

bool WindowsRuntimeSystem::file_exists(std::string_view path) const {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> WindowsRuntimeSystem::file_version(std::string_view path) const {
    const std::wstring wide = to_wide(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr) {
        return std::nullopt;
    }
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

bool web_runtime_available() {
    static const bool available = [] {
        LPWSTR version = nullptr;
        const HRESULT hr = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
        const bool found = SUCCEEDED(hr) && version != nullptr;
        CoTaskMemFree(version);
        return found;
    }();
    return available;
}

void set_runtime_caller(RuntimeCaller caller) {
    std::scoped_lock lock(caller_lock);
    runtime_caller() = std::move(caller);
}

}  // namespace cvn::backend::windows

using cvn::backend::windows::co_task_copy;
using cvn::backend::windows::to_wide;

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
    if (versionInfo == nullptr) return E_POINTER;
    *versionInfo = nullptr;
    const auto lookup = cvn::backend::windows::look_up(browserExecutableFolder);
    if (!lookup.location) return cvn::backend::windows::lookup_failure(lookup);
    return co_task_copy(to_wide(lookup.location->version), versionInfo);
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    namespace w = cvn::backend::windows;
    if (environmentCreatedHandler == nullptr) return E_POINTER;
    if (const HRESULT apartment = w::apartment_check(); FAILED(apartment)) return apartment;
    const w::WindowsRuntimeSystem system;
    w::RuntimeOverrides overrides = w::runtime_overrides(system, w::current_caller());
    if (browserExecutableFolder != nullptr && *browserExecutableFolder != L'\0') {
        overrides.browser_folder = w::from_wide(browserExecutableFolder);
    }
    const w::RuntimeLookup lookup = w::find_runtime(system, overrides);
    if (!lookup.location) return w::lookup_failure(lookup);

    // The user's or the administrator's overrides come before the caller's choice of folder, and
    // their extra switches after the caller's.
    std::wstring data_folder = userDataFolder != nullptr ? userDataFolder : L"";
    if (overrides.user_data_folder) data_folder = to_wide(*overrides.user_data_folder);
    if (overrides.additional_arguments && !overrides.additional_arguments->empty() && environmentOptions != nullptr) {
        LPWSTR given = nullptr;
        std::wstring arguments;
        if (SUCCEEDED(environmentOptions->get_AdditionalBrowserArguments(&given)) && given != nullptr) {
            arguments = given;
        }
        CoTaskMemFree(given);
        if (!arguments.empty()) arguments += L' ';
        arguments += to_wide(*overrides.additional_arguments);
        environmentOptions->put_AdditionalBrowserArguments(arguments.c_str());
    }

    // Loaded once and kept: the environment's objects live in it for the rest of the process.
    HMODULE library = LoadLibraryExW(to_wide(lookup.location->library).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto create = reinterpret_cast<w::CreateEnvironmentExport>(
        reinterpret_cast<void*>(GetProcAddress(library, w::kCreateEnvironmentExport)));
    if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    return create(true, static_cast<int>(lookup.location->kind), data_folder.empty() ? nullptr : data_folder.c_str(),
                  environmentOptions, environmentCreatedHandler);
}
