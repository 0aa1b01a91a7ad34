/*
 * Checks how a WebView2 runtime is chosen, with a made-up registry, environment and disk in place
 * of the real ones. Each test fills a FakeSystem, lets runtime_overrides gather the settings from
 * variables or policies, and passes them to find_runtime, which picks a given folder or searches
 * the registered channels. The order matters: overrides are a snapshot, so they are gathered again
 * after each change to the fake system.
 */
#include "backend/windows/runtime_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace cvn::backend::windows {
namespace {

// A channel's place in kRuntimeChannels is its rank: the stable one at index 0 is preferred to the
// one at index 3 unless the preference is turned round.
constexpr std::string_view kStable = kRuntimeChannels[0];
constexpr std::string_view kCanary = kRuntimeChannels[3];
// The two names under which a policy can address this program; the overrides test uses both.
const RuntimeCaller kCaller{"com.corvinelle.mail", "corvinelle-mail.exe"};

// A registry and a disk made up for one case.
struct FakeSystem final : RuntimeSystem {
    // The transparent comparison lets a std::string_view be looked up without building a string
    // first.
    std::map<std::string, std::string, std::less<>> variables;
    // Keyed by view, key and value name together, so the same key can hold different data for the
    // machine and the user.
    std::map<std::tuple<RegistryView, std::string, std::string>, std::string> registry;
    std::set<std::string, std::less<>> files;
    // Filled apart from files: a library can exist without a version on record, as those from
    // install do.
    std::map<std::string, std::string, std::less<>> versions;

    std::optional<std::string> environment(std::string_view name) const override {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> registry_string(RegistryView view, std::string_view key,
                                               std::string_view value) const override {
        const auto it = registry.find({view, std::string(key), std::string(value)});
        return it == registry.end() ? std::nullopt : std::optional(it->second);
    }
    bool file_exists(std::string_view path) const override { return files.contains(path); }
    std::optional<std::string> file_version(std::string_view path) const override {
        const auto it = versions.find(path);
        return it == versions.end() ? std::nullopt : std::optional(it->second);
    }

    // A runtime registered for `channel` in `view`, with its library on disk.
    void install(RegistryView view, std::string_view channel, const std::string& folder) {
        // Channel and key prefix are joined with nothing between them.
        registry[{view, std::string(kClientStateKey) + std::string(channel), "EBWebView"}] = folder;
        files.insert(folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    }
    void policy(RegistryView view, const std::string& name, const std::string& entry, const std::string& value) {
        // The setting's name is part of the key, and the entry is the program it applies to, or *
        // for everybody.
        registry[{view, std::string(kPolicyKey) + name, entry}] = value;
    }
};

// Gives an empty string for any failure; a test that needs the reason calls find_runtime itself.
std::string found_folder(const FakeSystem& system) {
    const RuntimeLookup lookup = find_runtime(system, runtime_overrides(system, kCaller));
    return lookup.location ? lookup.location->folder : "";
}

TEST(RuntimeVersion, FourNumbersAndNothingElse) {
    EXPECT_EQ(parse_runtime_version("143.0.3650.58"), (std::array<std::uint32_t, 4>{143, 0, 3650, 58}));
    // Near misses: too few or too many parts, a trailing blank or backslash, signs, an empty part,
    // and 4294967296, one more than 32 bits can hold.
    for (const char* bad : {"", "143.0.3650", "143.0.3650.58.1", "143.0.3650.58 ", "a.0.3650.58", "143..3650.58",
                            "143.0.-1.58", "143.0.+1.58", "4294967296.0.0.0", "143.0.3650.58\\"}) {
        EXPECT_EQ(parse_runtime_version(bad), std::nullopt) << bad;
    }
}

TEST(RuntimeLookup, RegisteredChannelsMachineBeforeUser) {
    const std::string machine = R"(C:\Program Files (x86)\Microsoft\EdgeWebView\Application\143.0.3650.58)";
    const std::string user = R"(C:\Users\a\AppData\Local\Microsoft\EdgeWebView\Application\144.0.1.2)";
    struct Case {
        const char* name;
        // Sets up a system that starts empty for each case.
        std::function<void(FakeSystem&)> arrange;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing installed", [](FakeSystem&) {}, ""},
        {"machine, 32-bit view", [&](FakeSystem& s) { s.install(RegistryView::machine_32, kStable, machine); },
         machine},
        {"user only", [&](FakeSystem& s) { s.install(RegistryView::user, kStable, user); }, user},
        {"machine wins over user",
         [&](FakeSystem& s) {
             // The user has the preferred channel and the machine only canary, so this shows that
             // the view outranks the channel.
             s.install(RegistryView::user, kStable, user);
             s.install(RegistryView::machine_32, kCanary, machine);
         },
         machine},
        {"stable before canary",
         [&](FakeSystem& s) {
             // Both are registered for the user here; machine and user serve just as two folders.
             // Canary is 144 and stable 143, so the result also shows that a newer version does
             // not win.
             s.install(RegistryView::user, kCanary, user);
             s.install(RegistryView::user, kStable, machine);
         },
         machine},
        {"preference 1 turns the channels round",
         [&](FakeSystem& s) {
             s.install(RegistryView::user, kCanary, user);
             s.install(RegistryView::user, kStable, machine);
             s.variables[std::string(kChannelPreferenceVariable)] = "1";
         },
         user},
        {"registration without the library is passed over",
         [&](FakeSystem& s) {
             s.install(RegistryView::machine_64, kStable, machine);
             // Removes the library and leaves the registration. The next install has to follow
             // this line, or its library would be lost too.
             s.files.clear();
             s.install(RegistryView::user, kCanary, user);
         },
         user},
        {"minimum version exactly", [](FakeSystem& s) { s.install(RegistryView::user, kStable, R"(C:\r\86.0.616.0)"); },
         R"(C:\r\86.0.616.0)"},
        {"just below the minimum", [](FakeSystem& s) { s.install(RegistryView::user, kStable, R"(C:\r\86.0.615.99)"); },
         ""},
        {"folder not named as a version",
         [](FakeSystem& s) { s.install(RegistryView::user, kStable, R"(C:\r\current)"); }, ""},
        {"trailing separator",
         [](FakeSystem& s) {
             // Entered by hand, as install would put a second backslash into the library's path.
             // The folder found has to come back without the separator.
             s.registry[{RegistryView::user, std::string(kClientStateKey) + std::string(kStable), "EBWebView"}] =
                 R"(C:\r\143.0.1.1\)";
             s.files.insert(R"(C:\r\143.0.1.1\EBWebView\x64\EmbeddedBrowserWebView.dll)");
         },
         R"(C:\r\143.0.1.1)"},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        c.arrange(system);
        EXPECT_EQ(found_folder(system), c.expected) << c.name;
    }
}

TEST(RuntimeLookup, GivenFolderIsUsedAndNeverSearchedPast) {
    FakeSystem system;
    // A valid installed runtime, present throughout the test as a tempting wrong answer.
    system.install(RegistryView::machine_64, kStable, R"(C:\installed\143.0.3650.58)");
    system.files.insert(R"(C:\stand-in\143.0.3650.58\EBWebView\x64\EmbeddedBrowserWebView.dll)");
    system.variables[std::string(kFolderVariable)] = R"(C:\stand-in\143.0.3650.58)";
    RuntimeLookup lookup = find_runtime(system, runtime_overrides(system, kCaller));
    ASSERT_TRUE(lookup.location);
    // Taken from the folder's name, as no file version is on record at this point.
    EXPECT_EQ(lookup.location->version, "143.0.3650.58");
    EXPECT_EQ(lookup.location->library, R"(C:\stand-in\143.0.3650.58\EBWebView\x64\EmbeddedBrowserWebView.dll)");
    EXPECT_EQ(lookup.location->kind, RuntimeKind::fixed_folder);

    // A given folder without the library finds nothing, installed runtimes notwithstanding.
    system.variables[std::string(kFolderVariable)] = R"(C:\elsewhere\143.0.3650.58)";
    lookup = find_runtime(system, runtime_overrides(system, kCaller));
    EXPECT_FALSE(lookup.location);
    // The installed runtime would have been found if the search went on past the given folder.
    EXPECT_EQ(lookup.failure, RuntimeLookupFailure::not_found);

    // The browser's own install is refused as such.
    system.variables[std::string(kFolderVariable)] = R"(C:\Program Files\Microsoft\edge\application\143.0.3650.58)";
    lookup = find_runtime(system, runtime_overrides(system, kCaller));
    EXPECT_FALSE(lookup.location);
    // No library was put in this folder, so a mere check for the file would have ended in
    // not_found. The different reason shows that the path itself is recognised, even in lower
    // case.
    EXPECT_EQ(lookup.failure, RuntimeLookupFailure::not_supported);

    // A fixed folder named otherwise takes the library's own version.
    const std::string fixed = R"(C:\app\Runtime.x64)";
    system.files.insert(fixed + R"(\EBWebView\x64\EmbeddedBrowserWebView.dll)");
    // Runtime.x64 cannot be read as a version, so this entry is the only source for one.
    system.versions[fixed + R"(\EBWebView\x64\EmbeddedBrowserWebView.dll)"] = "143.0.3650.58";
    system.variables[std::string(kFolderVariable)] = fixed;
    lookup = find_runtime(system, runtime_overrides(system, kCaller));
    ASSERT_TRUE(lookup.location);
    EXPECT_EQ(lookup.location->version, "143.0.3650.58");
}

// Each setting is looked up on its own, so the browser folder can come from the machine and the
// user data folder from the user.
TEST(RuntimeOverrides, VariablesElsePoliciesMachineFirstCallerBeforeEverybody) {
    FakeSystem system;
    system.policy(RegistryView::user, "BrowserExecutableFolder", "*", "user-any");
    system.policy(RegistryView::machine_64, "BrowserExecutableFolder", "*", "machine-any");
    // Has to win over both * entries, the machine's and the user's.
    system.policy(RegistryView::machine_64, "BrowserExecutableFolder", "corvinelle-mail.exe", "machine-exe");
    system.policy(RegistryView::user, "UserDataFolder", "com.corvinelle.mail", "user-aumid");
    // Loses to the entry for com.corvinelle.mail in the same view: that name is asked before the
    // executable's.
    system.policy(RegistryView::user, "UserDataFolder", "corvinelle-mail.exe", "user-exe");
    system.policy(RegistryView::machine_64, "AdditionalBrowserArguments", "other.exe", "not ours");
    system.policy(RegistryView::user, "ReleaseChannelPreference", "*", "1");
    RuntimeOverrides overrides = runtime_overrides(system, kCaller);
    EXPECT_EQ(overrides.browser_folder, "machine-exe");
    EXPECT_EQ(overrides.user_data_folder, "user-aumid");
    // An entry for another program leaves the setting without a value, which differs from the
    // empty text expected further down.
    EXPECT_EQ(overrides.additional_arguments, std::nullopt);
    EXPECT_TRUE(overrides.reverse_channels);

    // Any one variable, even empty, puts every policy aside.
    system.variables[std::string(kArgumentsVariable)] = "";
    overrides = runtime_overrides(system, kCaller);
    EXPECT_EQ(overrides.browser_folder, std::nullopt);
    EXPECT_EQ(overrides.user_data_folder, std::nullopt);
    // An empty variable counts as set and is passed on as an empty text, not as std::nullopt.
    EXPECT_EQ(overrides.additional_arguments, "");
    EXPECT_FALSE(overrides.reverse_channels);

    // The policy still says 1, but the variables decide, and 0 keeps the usual order.
    system.variables[std::string(kChannelPreferenceVariable)] = "0";
    EXPECT_FALSE(runtime_overrides(system, kCaller).reverse_channels);
}

}  // namespace
}  // namespace cvn::backend::windows
