// Making item paths absolute, the order of their checks, and their grouping by folder.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/opener/item_paths.h"

namespace cvn::services {
namespace {

// A relative path is joined to the base, then empty and "." parts are dropped and ".." removes the
// part before it: "../a.txt" goes through /home/u/../a.txt to /home/a.txt. At the root ".." has
// nothing left to remove and stays there. The file system is not asked, so none of these paths
// needs to exist.
TEST(ItemPaths, MadeAbsoluteByTextAlone) {
    struct Case {
        std::string path;
        std::string absolute;
    };
    const std::vector<Case> cases = {
        {"a.txt", "/home/u/a.txt"},
        {"./a.txt", "/home/u/a.txt"},
        {"../a.txt", "/home/a.txt"},
        {"../../../../a.txt", "/a.txt"},
        {"/tmp//x/./y/../z/", "/tmp/x/z"},
        {"/", "/"},
        {"/..", "/"},
        {"dir/", "/home/u/dir"},
        {"..", "/home"},
    };
    for (const auto& c : cases) {
        auto made = make_absolute(c.path, "/home/u");
        ASSERT_TRUE(made) << c.path;
        EXPECT_EQ(*made, c.absolute) << c.path;
    }
    EXPECT_EQ(make_absolute("", "/home/u").error().message, "cannot make an empty path absolute");
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end after "a".
    EXPECT_EQ(make_absolute(std::string("a\0b", 3), "/home/u").error().message,
              "strings passed to WinAPI cannot contain NULs");
}

// Encoding works on bytes, not characters, so é, two bytes in UTF-8, becomes %C3%A9. A path that
// is not absolute is an error.
TEST(ItemPaths, FileUrisEncodeEveryByteButUnreservedOnesAndSlashes) {
    EXPECT_EQ(*file_uri("/tmp/a b/%#?;é.txt"), "file:///tmp/a%20b/%25%23%3F%3B%C3%A9.txt");
    EXPECT_EQ(*file_uri("/x-y_z~1.2"), "file:///x-y_z~1.2");
    EXPECT_EQ(file_uri("relative").error().message, "Failed to convert path 'relative' to ITEMIDLIST");
}

// Plans against a pretend file system: the callback records each path it is asked about and
// answers from a set.
class RevealPlan : public ::testing::Test {
protected:
    Result<std::vector<RevealGroup>> plan(const std::vector<std::string>& paths) {
        return plan_reveal(paths, "/home/u", [this](const std::string& path) {
            asked.push_back(path);
            return existing.contains(path);
        });
    }
    // Absolute paths, because the callback gets a path only after it was made absolute. The root
    // is listed so that it passes the existence check and fails for its missing parent instead.
    std::set<std::string> existing = {"/home/u/a", "/home/u/b", "/tmp/c", "/", "/home/u/d e"};
    std::vector<std::string> asked;
};

// Groups stand in the order their folders first appear, so "b" joins the first group although
// /tmp/c comes before it. "a" and "./a" are the same file and are both kept.
TEST_F(RevealPlan, GroupsByFolderKeepingOrderAndDuplicates) {
    auto groups = plan({"a", "/tmp/c", "b", "./a", "d e"});
    ASSERT_TRUE(groups);
    EXPECT_EQ(
        *groups,
        (std::vector<RevealGroup>{
            {"file:///home/u", {"file:///home/u/a", "file:///home/u/b", "file:///home/u/a", "file:///home/u/d%20e"}},
            {"file:///tmp", {"file:///tmp/c"}},
        }));
    EXPECT_EQ(*plan({}), std::vector<RevealGroup>{});
}

// Each path is made absolute and looked up before the next one is touched, so the earliest bad
// path decides the error. Parents are looked for only after the whole list has passed.
TEST_F(RevealPlan, FirstFailingPathRejectsTheWholeListBeforeAnyGrouping) {
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"a", "missing", ""}, "path doesn't exist"},
        {{"a", "", "missing"}, "cannot make an empty path absolute"},
        {{"a", std::string("b\0", 2), "missing"}, "strings passed to WinAPI cannot contain NULs"},
        // The root exists but has no folder; the missing path after it is found first.
        {{"/", "missing"}, "path doesn't exist"},
        {{"a", "/"}, "Path doesn't have a parent: /"},
        {{"/home/u/../../.."}, "Path doesn't have a parent: /"},
    };
    for (const auto& c : cases) {
        auto groups = plan(c.paths);
        ASSERT_FALSE(groups) << c.text;
        EXPECT_EQ(groups.error().message, c.text);
    }
    // The cases above have filled the record. After this, "b" must be absent from it, since
    // "missing" ends the plan.
    asked.clear();
    (void)plan({"a", "missing", "b"});
    EXPECT_EQ(asked, (std::vector<std::string>{"/home/u/a", "/home/u/missing"}));
}

}  // namespace
}  // namespace cvn::services
