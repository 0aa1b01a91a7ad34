/*
 * Checks when skip_unused_renderer_probe sets the variable named by kNoDmaBufRenderer, and what
 * launched programs then inherit. One test goes through a view that composites, values the user
 * already set, and no value at all. It reads the result with getenv for this process and through a
 * GAppLaunchContext for a launched one; the launch checks rely on the variable the last call left
 * set.
 */
#include "backend/linux/engine_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

// Copies the value, because later setenv and unsetenv calls may invalidate the pointer from
// getenv. nullopt keeps unset apart from set but empty.
std::optional<std::string> switch_value() {
    const char* value = std::getenv(kNoDmaBufRenderer);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// What a program launched with `context` finds in its environment.
std::optional<std::string> launched_value(GAppLaunchContext* context) {
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> environment(g_app_launch_context_get_environment(context),
                                                                     g_strfreev);
    const gchar* value = g_environ_getenv(environment.get(), kNoDmaBufRenderer);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The steps share the process's environment, so they run in this order in one test.
TEST(EngineEnvironment, SetOnlyWithoutCompositingAndOnlyWhereTheUserSetNothing) {
    const std::optional<std::string> before = switch_value();

    ::unsetenv(kNoDmaBufRenderer);
    EXPECT_FALSE(skip_unused_renderer_probe(true)) << "a view that composites needs the renderer";
    EXPECT_EQ(switch_value(), std::nullopt);

    // The empty string counts as a user's setting too: being set at all decides, not the value.
    for (const char* users : {"0", "", "1"}) {
        ::setenv(kNoDmaBufRenderer, users, 1);
        EXPECT_FALSE(skip_unused_renderer_probe(false)) << users;
        EXPECT_EQ(switch_value(), users);
    }

    ::unsetenv(kNoDmaBufRenderer);
    EXPECT_TRUE(skip_unused_renderer_probe(false));
    EXPECT_EQ(switch_value(), "1");
    auto plain = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    EXPECT_EQ(launched_value(plain.get()), "1");
    auto given_back = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    give_back_user_environment(given_back.get());
    EXPECT_EQ(launched_value(given_back.get()), std::nullopt) << "a launched program gets the user's environment";

    if (before) {
        ::setenv(kNoDmaBufRenderer, before->c_str(), 1);
    } else {
        ::unsetenv(kNoDmaBufRenderer);
    }
}

}  // namespace
}  // namespace cvn::backend::linux
