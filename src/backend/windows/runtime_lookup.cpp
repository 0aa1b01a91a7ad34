#include "backend/windows/runtime_lookup.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace cvn::backend::windows {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_folded(std::string_view text, std::string_view part) {
    return !std::ranges::search(text, part, [](char a, char b) { return lower(a) == lower(b); }).empty();
}

std::string without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    return std::string(path);
}

std::string_view last_component(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool recent_enough(const std::array<std::uint32_t, 4>& version) { return version >= kMinimumRuntimeVersion; }

// The policy `name` for this caller: machine before user, and in each the caller's own entries
// before the one for everybody.
std::optional<std::string> policy(const RuntimeSystem& system, const RuntimeCaller& caller, std::string_view name) {
    const std::string key = std::string(kPolicyKey) + std::string(name);
    for (const RegistryView view : {RegistryView::machine_64, RegistryView::user}) {
        for (const std::string_view entry : {std::string_view(caller.app_user_model_id),
                                             std::string_view(caller.executable_name), std::string_view("*")}) {
            if (entry.empty()) continue;
            if (auto value = system.registry_string(view, key, entry)) return value;
        }
    }
    return std::nullopt;
}

// The folder's runtime when it holds the library and is recent enough.
std::optional<RuntimeLocation> runtime_in(const RuntimeSystem& system, std::string_view folder_text,
                                          std::string_view architecture, RuntimeKind kind) {
    const std::string folder = without_trailing_separators(folder_text);
    if (folder.empty()) return std::nullopt;
    const std::string library = folder + "\\EBWebView\\" + std::string(architecture) + "\\EmbeddedBrowserWebView.dll";
    if (!system.file_exists(library)) return std::nullopt;
    std::string version(last_component(folder));
    auto numbers = parse_runtime_version(version);
    if (!numbers && kind == RuntimeKind::fixed_folder) {
        if (auto from_file = system.file_version(library)) {
            version = *from_file;
            numbers = parse_runtime_version(version);
        }
    }
    if (!numbers || !recent_enough(*numbers)) return std::nullopt;
    return RuntimeLocation{folder, version, library, kind};
}

}  // namespace

std::optional<std::array<std::uint32_t, 4>> parse_runtime_version(std::string_view text) {
    std::array<std::uint32_t, 4> numbers{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        if (at == end || *at < '0' || *at > '9') return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return numbers;
}

RuntimeOverrides runtime_overrides(const RuntimeSystem& system, const RuntimeCaller& caller) {
    RuntimeOverrides overrides;
    overrides.browser_folder = system.environment(kFolderVariable);
    overrides.user_data_folder = system.environment(kDataFolderVariable);
    overrides.additional_arguments = system.environment(kArgumentsVariable);
    std::optional<std::string> preference = system.environment(kChannelPreferenceVariable);
    // The policies count only when no variable says anything.
    if (!overrides.browser_folder && !overrides.user_data_folder && !overrides.additional_arguments && !preference) {
        overrides.browser_folder = policy(system, caller, "BrowserExecutableFolder");
        overrides.user_data_folder = policy(system, caller, "UserDataFolder");
        overrides.additional_arguments = policy(system, caller, "AdditionalBrowserArguments");
        preference = policy(system, caller, "ReleaseChannelPreference");
    }
    overrides.reverse_channels = preference == "1";
    return overrides;
}

RuntimeLookup find_runtime(const RuntimeSystem& system, const RuntimeOverrides& overrides,
                           std::string_view architecture) {
    if (overrides.browser_folder) {
        // The browser's own install is not a runtime to host anything in.
        if (contains_folded(*overrides.browser_folder, "\\Edge\\Application\\")) {
            return {std::nullopt, RuntimeLookupFailure::not_supported};
        }
        return {runtime_in(system, *overrides.browser_folder, architecture, RuntimeKind::fixed_folder),
                RuntimeLookupFailure::not_found};
    }
    std::vector<std::string_view> channels(kRuntimeChannels.begin(), kRuntimeChannels.end());
    if (overrides.reverse_channels) std::ranges::reverse(channels);
    for (const RegistryView view : {RegistryView::machine_64, RegistryView::machine_32, RegistryView::user}) {
        for (const std::string_view channel : channels) {
            const auto folder =
                system.registry_string(view, std::string(kClientStateKey) + std::string(channel), "EBWebView");
            if (!folder) continue;
            if (auto found = runtime_in(system, *folder, architecture, RuntimeKind::installed)) return {found, {}};
        }
    }
    return {std::nullopt, RuntimeLookupFailure::not_found};
}

}  // namespace cvn::backend::windows
