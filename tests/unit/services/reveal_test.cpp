// One file-manager request per folder, and the folder opened instead when no file manager is there.

#include <gtest/gtest.h>

#include "services/opener/reveal.h"
#include "support/fake_backend.h"

namespace cvn::services {
namespace {

TEST(Reveal, FolderOpensWithItsDefaultHandlerOnlyWhenNoFileManagerIsThere) {
    using Outcome = platform::ShowItemsOutcome;
    for (const Outcome outcome : {Outcome::requested, Outcome::failed, Outcome::no_file_manager}) {
        testing::FakeBackend backend;
        // The folder's own handler fails too, which shows that done is still called, once, when
        // the fallback goes wrong.
        backend.launch_answer = fail("no handler");
        int done = 0;
        // The same item is given twice and must reach the file manager twice, since nothing at
        // this level removes duplicates.
        reveal_group(backend.file_manager(), backend.launcher(), {"file:///d", {"file:///d/a", "file:///d/a"}},
                     [&] { ++done; });
        ASSERT_EQ(backend.shown_items().size(), 1U);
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

TEST(Reveal, ACallShowsAFewFoldersOpensFewerAndIsDoneAfterTheLastAnswer) {
    testing::FakeBackend backend;
    std::vector<RevealGroup> groups;
    // The bound is inclusive, so there is one folder more than a call may show.
    for (std::size_t i = 0; i <= kMaxRevealFolders; ++i) {
        const std::string folder = "file:///d" + std::to_string(i);
        groups.push_back({folder, {folder + "/x"}});
    }
    int done = 0;
    reveal_groups(backend.file_manager(), backend.launcher(), groups, [&] { ++done; });
    // All admitted folders are requested at once, without waiting for earlier answers.
    ASSERT_EQ(backend.shown_items().size(), kMaxRevealFolders) << "the folder past the bound is not shown";
    for (std::size_t i = 0; i < kMaxRevealFolders; ++i) {
        EXPECT_EQ(backend.shown_items()[i].uris, groups[i].item_uris);
        EXPECT_EQ(done, 0) << i;
        // Each answer asks for the fallback, but only the first kMaxRevealFolderLaunches folders
        // get it; the rest count as finished with their answer.
        backend.shown_items()[i].done(platform::ShowItemsOutcome::no_file_manager);
    }
    // No file manager: only the first few folders open, each a process of its own.
    ASSERT_EQ(backend.launches().size(), kMaxRevealFolderLaunches);
    for (std::size_t i = 0; i < kMaxRevealFolderLaunches; ++i)
        EXPECT_EQ(backend.launches()[i].uri, groups[i].folder_uri);
    EXPECT_EQ(done, 0) << "a folder is still opening";
    // Launches may end in any order and with any result. The second one finishes first, then the
    // first one fails, and done runs only when both are over.
    backend.launches()[1].done({});
    EXPECT_EQ(done, 0);
    backend.launches()[0].done(fail("no handler"));
    EXPECT_EQ(done, 1);

    // done is called before reveal_groups returns, so a caller must be ready for its callback
    // during the call itself.
    reveal_groups(backend.file_manager(), backend.launcher(), {}, [&] { ++done; });
    EXPECT_EQ(done, 2) << "nothing to show is done at once";
}

}  // namespace
}  // namespace cvn::services
