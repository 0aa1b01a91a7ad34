#pragma once
// Starting the installed web runtime without the vendor's loader library, which this toolchain
// cannot link: the lookup of runtime_lookup.h on the real environment, registry and disk, then the
// engine library's own creation export. Defines the two functions of the runtime's header that
// the program calls, with the header's signatures, so that calls read as the runtime documents them.

#include <windows.h>

#include "WebView2.h"

#include <string>

#include "backend/windows/runtime_lookup.h"

namespace cvn::backend::windows {

// The real system: the process's environment, the registry's views, the disk.
class WindowsRuntimeSystem final : public RuntimeSystem {
public:
    std::optional<std::string> environment(std::string_view name) const override;
    std::optional<std::string> registry_string(RegistryView view, std::string_view key,
                                               std::string_view value) const override;
    bool file_exists(std::string_view path) const override;
    std::optional<std::string> file_version(std::string_view path) const override;
};

// Names the application for the runtime's policies; set once at start-up, before the first lookup.
void set_runtime_caller(RuntimeCaller caller);

// Whether a runtime is installed for this user, as the runtime's version query answers with no
// folder given; asked once, the answer kept for the process. Main thread.
bool web_runtime_available();
inline constexpr std::string_view kRuntimeMissingText = "the web runtime is not installed for this user";

// The export of the engine library that creates an environment.
using CreateEnvironmentExport = HRESULT(STDMETHODCALLTYPE*)(
    bool, int, PCWSTR, IUnknown*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
inline constexpr const char* kCreateEnvironmentExport = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace cvn::backend::windows
