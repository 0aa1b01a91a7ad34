#pragma once
// Finding the installed web runtime the way its own loader does: the override variables, then the
// machine's and the user's policies, then the release channels' registrations, each answer checked
// against the folder it names. Pure: what it reads from the system comes through RuntimeSystem, so
// that the rules are tested with a registry and a disk made up for the test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvn::backend::windows {

// Where a registry value is read. The machine's registrations exist in both registry views of a
// 64-bit system; policies are read from the native view.
enum class RegistryView { machine_64, machine_32, user };

class RuntimeSystem {
public:
    virtual ~RuntimeSystem() = default;
    // The variable's value, or nothing when it is not set (set and empty is an empty text).
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    // A string value of `key`, or nothing when the key or value is missing or not a string.
    virtual std::optional<std::string> registry_string(RegistryView view, std::string_view key,
                                                       std::string_view value) const = 0;
    virtual bool file_exists(std::string_view path) const = 0;
    // The file's version resource as "a.b.c.d", or nothing.
    virtual std::optional<std::string> file_version(std::string_view path) const = 0;
};

// A release channel's registration id, in the default search order.
inline constexpr std::array<std::string_view, 4> kRuntimeChannels = {
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable: the runtime itself
    "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};
inline constexpr std::string_view kClientStateKey = "Software\\Microsoft\\EdgeUpdate\\ClientState\\";
inline constexpr std::string_view kPolicyKey = "Software\\Policies\\Microsoft\\Edge\\WebView2\\";
inline constexpr std::string_view kFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr std::string_view kDataFolderVariable = "WEBVIEW2_USER_DATA_FOLDER";
inline constexpr std::string_view kArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kChannelPreferenceVariable = "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
// The oldest runtime that can host us.
inline constexpr std::array<std::uint32_t, 4> kMinimumRuntimeVersion = {86, 0, 616, 0};

// The four numbers of a version text "a.b.c.d"; nothing for anything else.
std::optional<std::array<std::uint32_t, 4>> parse_runtime_version(std::string_view text);

// Who asks: policies name the application by its user model id or its executable's file name.
struct RuntimeCaller {
    std::string app_user_model_id;
    std::string executable_name;  // "corvinelle-mail.exe"
};

// What the variables or, without any of them, the policies say.
struct RuntimeOverrides {
    std::optional<std::string> browser_folder;
    std::optional<std::string> user_data_folder;
    std::optional<std::string> additional_arguments;
    bool reverse_channels = false;
};
RuntimeOverrides runtime_overrides(const RuntimeSystem& system, const RuntimeCaller& caller);

enum class RuntimeKind { installed = 0, fixed_folder = 1 };  // the creation export's numbering

struct RuntimeLocation {
    std::string folder;   // the version folder
    std::string version;  // its name, or for a fixed folder not named so, the library's version
    std::string library;  // the engine's library inside it
    RuntimeKind kind = RuntimeKind::installed;
};

enum class RuntimeLookupFailure {
    not_found,      // no usable runtime
    not_supported,  // a fixed folder that is the browser's own install
};

// The runtime for a process of `architecture` ("x64", "x86", "arm64"): a given folder when the
// overrides name one (checked, never searched past), else the channels' registrations, machine
// before user, each folder checked for the engine's library and the minimum version.
struct RuntimeLookup {
    std::optional<RuntimeLocation> location;
    RuntimeLookupFailure failure = RuntimeLookupFailure::not_found;
};
RuntimeLookup find_runtime(const RuntimeSystem& system, const RuntimeOverrides& overrides,
                           std::string_view architecture = "x64");

}  // namespace cvn::backend::windows
