/*
 * Checks the text of the fatal diagnostic directly, then lets fatal() really end a process and
 * checks its status and what it wrote.
 */
#include "app/fatal.h"

#include <gtest/gtest.h>

#include "app/application.h"

namespace cvn::app {
namespace {

TEST(Fatal, DiagnosticNamesThreadLocationAndMessage) {
    // Captured once, so the expected file and line come from the same object the diagnostic was
    // given.
    const auto here = std::source_location::current();
    const std::string line = fatal_diagnostic("config", "boom: why", here);
    EXPECT_NE(line.find("thread 'config'"), std::string::npos);
    EXPECT_NE(line.find(std::string(here.file_name()) + ":" + std::to_string(here.line())), std::string::npos);
    EXPECT_TRUE(line.ends_with(": boom: why"));
}

using FatalDeathTest = ::testing::Test;

TEST_F(FatalDeathTest, WritesOneLineAndEndsWithStatusOne) {
    const std::string thread_failed = std::string(kThreadFailedMessage) + ": Resource temporarily unavailable";
    const auto ended = ::testing::ExitedWithCode(1);
    // Each EXPECT_EXIT runs its statement in a child process and matches the pattern against its
    // stderr, so the test itself survives. The ".*" leaves the reported location open.
    EXPECT_EXIT(fatal(thread_failed), ended, "thread 'main' at .*: unable to create thread with 8MiB stack: Resource");
    EXPECT_EXIT(fatal(std::string(kBuildFailedMessage) + ": no display"), ended,
                ": error while running corvinelle mail: no display");
    // No separator is added between the two constants; they must supply it themselves.
    EXPECT_EXIT(fatal(std::string(kSetupFailedMessage) + std::string(kSetupHookPrefix) + "no icon"), ended,
                ": Failed to setup app: error encountered during setup hook: no icon");
}

}  // namespace
}  // namespace cvn::app
