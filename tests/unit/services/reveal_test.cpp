// One file-manager request per folder, and the folder opened instead when no file manager is there.

#include <gtest/gtest.h>

#include "services/opener/reveal.h"
#include "support/fake_backend.h"

namespace cvn::services {
namespace {

// Whatever the outcome, the group must finish exactly once and not before the file manager has
// answered. Launching is set to fail, so the count of one for no_file_manager shows that a failed
// fallback still ends the group. A failed request does not open the folder.
TEST(Reveal, FolderOpensWithItsDefaultHandlerOnlyWhenNoFileManagerIsThere) {
    using Outcome = platform::ShowItemsOutcome;
    for (const Outcome outcome : {Outcome::requested, Outcome::failed, Outcome::no_file_manager}) {
        testing::FakeBackend backend;
        backend.launch_answer = fail("no handler");
        int done = 0;
        reveal_group(backend.file_manager(), backend.launcher(), {"file:///d", {"file:///d/a", "file:///d/a"}},
                     [&] { ++done; });
        ASSERT_EQ(backend.shown_items().size(), 1U);
        // The repeated item is passed on as given; duplicates are not merged.
        EXPECT_EQ(backend.shown_items()[0].uris, (std::vector<std::string>{"file:///d/a", "file:///d/a"}));
        EXPECT_EQ(done, 0);
        backend.shown_items()[0].done(outcome);
        EXPECT_EQ(done, 1);
        if (outcome == Outcome::no_file_manager) {
            ASSERT_EQ(backend.launches().size(), 1U);
            EXPECT_EQ(backend.launches()[0].uri, "file:///d");
        } else {
            EXPECT_TRUE(backend.launches().empty());
        }
    }
}

}  // namespace
}  // namespace cvn::services
