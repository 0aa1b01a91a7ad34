#pragma once
// The options the runtime's environment is created with: the browser argument string, the
// language and the runtime version the program is written for. A COM object of our own, since the
// toolchain has no template library to make one; the runtime holds a reference as long as it needs.

#include <windows.h>

#include "WebView2.h"

#include <atomic>
#include <string>

namespace cvn::backend::windows {

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
public:
    // With one reference, the caller's.
    EnvironmentOptions(std::wstring arguments, std::wstring language, std::wstring target_version);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    ~EnvironmentOptions() = default;

    std::atomic<ULONG> references_{1};
    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
};

// The user's default interface language as a locale name ("en-US"), empty when the system gives none.
std::wstring user_interface_language();

// A copy of `text` the runtime frees with CoTaskMemFree.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);

}  // namespace cvn::backend::windows
