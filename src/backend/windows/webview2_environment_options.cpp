/*
 * Implements the options object the web runtime reads while its environment is created, with
 * reference counting by hand. The getters give out copies made by co_task_copy, which the receiver
 * frees, and the setters replace the stored text. user_interface_language supplies the language
 * name as a separate helper.
 */
#include "backend/windows/webview2_environment_options.h"

#include <cwchar>
#include <utility>

namespace cvn::backend::windows {

EnvironmentOptions::EnvironmentOptions(std::wstring arguments, std::wstring language, std::wstring target_version)
    : arguments_(std::move(arguments)), language_(std::move(language)), target_version_(std::move(target_version)) {}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // Only the first version of the options: the runtime asks for the later ones and does without.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
        *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        // The pointer given out carries a reference of its own, which the receiver releases.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EnvironmentOptions::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE EnvironmentOptions::Release() {
    // Kept in a local, because after the delete the member can no longer be read.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // The terminator is counted too: "en-US" takes 6 characters, which is 12 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return co_task_copy(arguments_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    // A null pointer clears the text, as a std::wstring cannot be assigned from null. The other
    // text setters do the same.
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_Language(LPWSTR* value) { return co_task_copy(language_, value); }
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_Language(LPCWSTR value) {
    language_ = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return co_task_copy(target_version_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    target_version_ = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    single_sign_on_ = allow;
    return S_OK;
}

std::wstring user_interface_language() {
    // Thirty-two characters hold every locale name the system has.
    wchar_t name[32] = {};
    const int length =
        LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, 32, LOCALE_ALLOW_NEUTRAL_NAMES);
    // The length includes the terminator: "en-US" is reported as 6 and 5 characters are kept. 0
    // means failure and 1 an empty name, and both give the empty string.
    return length > 1 ? std::wstring(name, static_cast<std::size_t>(length - 1)) : std::wstring();
}

}  // namespace cvn::backend::windows
