// Our start of the runtime against the stand-in: the version it reports, the folder override
// taken as a fixed runtime, and the failures the runtime's own loader gives.

#include "backend/windows/runtime_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "backend/windows/webview2_environment_options.h"

namespace cvn::backend::windows {
namespace {

// The full path of the running program up to its last backslash, which is left off. The tests
// build the runtime folders relative to it, so they don't depend on the current directory.
std::wstring own_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Sets one variable for a test and puts the old value back after it.
struct ScopedVariable {
    std::wstring name;
    // Meaningful only when `had` is true. An empty variable reads as length 0, just like one that
    // is not set, so it counts as not had and is removed afterwards.
    std::wstring old;
    bool had = false;
    ScopedVariable(std::wstring variable, const wchar_t* value) : name(std::move(variable)) {
        wchar_t buffer[4096];
        had = GetEnvironmentVariableW(name.c_str(), buffer, 4096) != 0;
        if (had) old = buffer;
        // A null value removes the variable for the life of the object.
        SetEnvironmentVariableW(name.c_str(), value);
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name.c_str(), had ? old.c_str() : nullptr); }
};

// Three folders and their answers: one that holds a runtime, one that does not exist, and one
// inside the browser's own installation, which is refused with a different error.
TEST(RuntimeLoader, VersionOfTheGivenFolderOrNotFound) {
    const std::wstring standin = own_folder() + L"\\runtime-standin\\143.0.3650.58";
    const std::wstring empty = own_folder() + L"\\no-runtime\\143.0.3650.58";
    const std::wstring browser = L"C:\\Program Files\\Microsoft\\Edge\\Application\\143.0.3650.58";
    const struct {
        const wchar_t* folder;
        HRESULT result;
        const wchar_t* version;
    } cases[] = {
        {standin.c_str(), S_OK, L"143.0.3650.58"},
        {empty.c_str(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr},
        {browser.c_str(), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), nullptr},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case starts from the environment's own value.
        ScopedVariable variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.folder);
        // Starts as a pointer that is not null, so that the null expected in the failing cases
        // proves the function wrote it.
        LPWSTR version = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), c.result);
        if (c.version == nullptr) {
            EXPECT_EQ(version, nullptr);
        } else {
            ASSERT_NE(version, nullptr);
            EXPECT_STREQ(version, c.version);
        }
        CoTaskMemFree(version);
    }
}

TEST(RuntimeLoader, CreationNeedsASingleThreadedApartment) {
    // A thread in the multithreaded apartment, and one in none, as the runtime's loader refuses them.
    HRESULT multi = S_OK;
    HRESULT none = S_OK;
    // Not null, so that a missing handler can't be the reason for the refusal. It points at
    // nothing usable: the calls have to fail before they touch it.
    auto* handler = reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(1);
    // An apartment belongs to a thread, so each case gets a fresh one. Joining before the results
    // are read makes the captured references valid and the writes visible.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        multi = CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr, handler);
        CoUninitialize();
    }).join();
    std::thread([&] {
        none = CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr, handler);
    }).join();
    EXPECT_EQ(multi, RPC_E_CHANGED_MODE);
    EXPECT_EQ(none, CO_E_NOTINITIALIZED);
}

// Covers the three getters, whose strings the caller frees, then the interface query and the
// reference count.
TEST(EnvironmentOptions, CarriesWhatItWasMadeWithAndOnlyItsOwnInterface) {
    auto* options = new EnvironmentOptions(L"--a --b", L"de-CH", L"145.0.3800.47");
    const struct {
        HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*);
        const wchar_t* expected;
    } cases[] = {
        {&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, L"--a --b"},
        {&ICoreWebView2EnvironmentOptions::get_Language, L"de-CH"},
        {&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, L"145.0.3800.47"},
    };
    for (const auto& c : cases) {
        LPWSTR value = nullptr;
        ASSERT_EQ((options->*c.get)(&value), S_OK);
        EXPECT_STREQ(value, c.expected);
        CoTaskMemFree(value);
    }
    void* other = nullptr;
    // A refused query must also null the out pointer, which the next line checks.
    EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, &other), S_OK);
    // Creation gives one reference and the successful query a second: this release leaves 1, and
    // the one through `other` leaves 0.
    EXPECT_EQ(options->Release(), 1U);
    EXPECT_EQ(static_cast<IUnknown*>(other)->Release(), 0U);
}

}  // namespace
}  // namespace cvn::backend::windows
