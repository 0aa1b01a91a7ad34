// Making item paths absolute, the order of their checks, and their grouping by folder.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/opener/item_paths.h"

namespace cvn::services {
namespace {

// Checks how item paths given as text become a plan for revealing them in their folders. A path is
// first made absolute against a current folder, then asked about through a caller's existence
// check, and at last split into its parent folder and turned into file URIs grouped by that
// folder. The first tests take make_absolute, parent_folder and file_uri alone; the later ones run
// plan_reveal over whole lists. The file system is never read: existence comes from a set of
// absolute paths.
constexpr PathStyle kPosix = PathStyle::posix;
constexpr PathStyle kWindows = PathStyle::windows;

TEST(ItemPaths, MadeAbsoluteByTextAlone) {
    struct Case {
        std::string path;
        std::string absolute;
    };
    // Parts are resolved as text. `/tmp//x/./y/../z/` loses its empty part and its `.`, `..` takes
    // back `y`, and the closing slash goes, which leaves `/tmp/x/z`. A `..` at the root removes
    // nothing, so four of them from `/home/u` still end at `/a.txt`.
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
        auto made = make_absolute(c.path, "/home/u", kPosix);
        ASSERT_TRUE(made) << c.path;
        EXPECT_EQ(*made, c.absolute) << c.path;
    }
    for (const PathStyle style : {kPosix, kWindows}) {
        EXPECT_EQ(make_absolute("", "/home/u", style).error().message, "cannot make an empty path absolute");
        // The explicit length keeps the NUL and the `b`; built from the bare literal the string
        // would end at `a` and make a valid path. Both styles give the same text, POSIX included.
        EXPECT_EQ(make_absolute(std::string("a\0b", 3), "/home/u", style).error().message,
                  "strings passed to WinAPI cannot contain NULs");
    }
}

// As the system reads them: either slash, each root form, parts without trailing dots and spaces.
TEST(ItemPaths, WindowsPathsMadeAbsoluteAsTheSystemReadsThem) {
    struct Case {
        std::string path;
        std::string absolute;
    };
    // Trailing dots and spaces go from each part, so `b. . ` becomes `b` and `...` becomes
    // nothing, leaving the current folder. A full path keeps its drive letter as typed (`d:`),
    // while `c:docs` matches the current drive despite its case and takes that folder's `C:`.
    const std::vector<Case> cases = {
        {"a.txt", R"(C:\Users\u\a.txt)"},
        {R"(.\a.txt)", R"(C:\Users\u\a.txt)"},
        {"../a.txt", R"(C:\Users\a.txt)"},
        {R"(..\..\..\..\a.txt)", R"(C:\a.txt)"},
        {R"(D:\tmp\\x\.\y\..\z\)", R"(D:\tmp\x\z)"},
        {"d:/tmp/x", R"(d:\tmp\x)"},
        {R"(C:\)", R"(C:\)"},
        {R"(C:\..)", R"(C:\)"},
        {R"(\tmp\x)", R"(C:\tmp\x)"},      // on the current folder's drive
        {"c:docs", R"(C:\Users\u\docs)"},  // the current folder's drive, in its folder
        {"E:docs", R"(E:\docs)"},          // another drive, at its root
        {R"(a.\b. . \c...)", R"(C:\Users\u\a\b\c)"},
        {"...", R"(C:\Users\u)"},
        {R"(\\server\share\x\..\y)", R"(\\server\share\y)"},
        {"//server/share/../y", R"(\\server\share\y)"},  // a share's root holds
        {R"(\\?\C:\x\..\y. )", R"(\\?\C:\x\..\y. )"},    // taken as written
        {"dir/é", R"(C:\Users\u\dir\é)"},
    };
    for (const auto& c : cases) {
        auto made = make_absolute(c.path, R"(C:\Users\u)", kWindows);
        ASSERT_TRUE(made) << c.path;
        EXPECT_EQ(*made, c.absolute) << c.path;
    }
    // Server and share together act as the root: the first `..` removes `dir`, and the second
    // finds nothing more to remove.
    auto on_share = make_absolute(R"(..\..\x)", R"(\\server\share\dir)", kWindows);
    EXPECT_EQ(*on_share, R"(\\server\share\x)");
    auto rooted_on_share = make_absolute(R"(\x)", R"(\\server\share\dir)", kWindows);
    EXPECT_EQ(*rooted_on_share, R"(\\server\share\x)");
}

TEST(ItemPaths, WindowsParentFolders) {
    // The parent of an entry directly under a root keeps the closing backslash, since `C:` without
    // it would mean the drive's current folder rather than its root.
    const std::pair<std::string, std::string> parents[] = {
        {R"(C:\a\b)", R"(C:\a)"},
        {R"(C:\a)", R"(C:\)"},
        {R"(\\server\share\a)", R"(\\server\share\)"},
        {R"(\\?\C:\a)", R"(\\?\C:\)"},
    };
    for (const auto& [path, parent] : parents) {
        auto folder = parent_folder(path, kWindows);
        ASSERT_TRUE(folder) << path;
        EXPECT_EQ(*folder, parent) << path;
    }
    // A server without a share, a relative path and a path without a drive are refused just as
    // true roots are, and the message repeats the path unchanged.
    for (const std::string& root :
         std::vector<std::string>{R"(C:\)", R"(\\server\share\)", R"(\\server)", "relative", R"(\rooted)"}) {
        EXPECT_EQ(parent_folder(root, kWindows).error().message, "Path doesn't have a parent: " + root);
    }
}

TEST(ItemPaths, FileUrisEncodeEveryByteButUnreservedOnesAndSlashes) {
    // Encoding goes byte by byte, so `é`, two bytes in UTF-8, becomes `%C3%A9`.
    EXPECT_EQ(*file_uri("/tmp/a b/%#?;é.txt", kPosix), "file:///tmp/a%20b/%25%23%3F%3B%C3%A9.txt");
    EXPECT_EQ(*file_uri("/x-y_z~1.2", kPosix), "file:///x-y_z~1.2");
    EXPECT_EQ(*file_uri("/a/", kPosix), "file:///a/");
    EXPECT_EQ(file_uri("relative", kPosix).error().message, "Failed to convert path 'relative' to ITEMIDLIST");

    // The drive's colon stays bare. A share's server becomes the URI's host, and the `\\?\` and
    // `\\?\UNC\` prefixes disappear, giving the same forms as ordinary paths.
    const std::pair<std::string, std::string> uris[] = {
        {R"(C:\tmp\a b\%#?;é.txt)", "file:///C:/tmp/a%20b/%25%23%3F%3B%C3%A9.txt"},
        {R"(C:\)", "file:///C:/"},
        {R"(\\server\share\x y)", "file://server/share/x%20y"},
        {R"(\\?\D:\x)", "file:///D:/x"},
        {R"(\\?\UNC\server\share\x)", "file://server/share/x"},
    };
    for (const auto& [path, uri] : uris) {
        auto made = file_uri(path, kWindows);
        ASSERT_TRUE(made) << path;
        EXPECT_EQ(*made, uri) << path;
    }
    // Length 5 ends the sixth path on its NUL, without the `b`. Here a NUL gets the general
    // conversion message, not the one make_absolute gives.
    for (const std::string& path : std::vector<std::string>{"relative", R"(\rooted)", "C:drive-relative", R"(\\server)",
                                                            R"(\\.\pipe\x)", std::string("C:\\a\0b", 5), "/tmp/x"}) {
        EXPECT_EQ(file_uri(path, kWindows).error().message, "Failed to convert path '" + path + "' to ITEMIDLIST");
    }
}

class RevealPlan : public ::testing::Test {
protected:
    // Each existence question is recorded in `asked` before it is answered, so a test can see
    // which paths were reached and in what order.
    Result<std::vector<RevealGroup>> plan(const std::vector<std::string>& paths) {
        return plan_reveal(
            paths, "/home/u",
            [this](const std::string& path) {
                asked.push_back(path);
                return existing.contains(path);
            },
            kPosix);
    }
    // Keys are absolute, so a relative item is found only if it was made absolute before the
    // question. `/` is present so that it passes this check and fails later, for want of a parent.
    std::set<std::string> existing = {"/home/u/a", "/home/u/b", "/tmp/c", "/", "/home/u/d e"};
    std::vector<std::string> asked;
};

TEST_F(RevealPlan, GroupsByFolderKeepingOrderAndDuplicates) {
    // Groups stand in the order their folders first appear, and items keep their order within one.
    // `./a` resolves to the same file as `a` and is listed a second time.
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

TEST_F(RevealPlan, FirstFailingPathRejectsTheWholeListBeforeAnyGrouping) {
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    };
    // Each path is made absolute and checked for existence before the next is looked at, so the
    // earlier fault wins. Parents are sought only after the whole list has passed.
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
    // The cases above have already filled the record.
    asked.clear();
    (void)plan({"a", "missing", "b"});
    // `b` is missing from the record because the questions stop at the first path that fails.
    EXPECT_EQ(asked, (std::vector<std::string>{"/home/u/a", "/home/u/missing"}));
}

TEST(WindowsRevealPlan, GroupsByFolderWhateverTheSpellingAndRefusesADriveRoot) {
    const std::set<std::string> existing = {R"(C:\Users\u\a)", R"(C:\Users\u\b)", R"(D:\c)", R"(C:\)"};
    const PathExists exists = [&](const std::string& path) { return existing.contains(path); };
    auto groups = plan_reveal({"a", "D:/c", R"(C:\Users\u\b.)", "./a"}, R"(C:\Users\u)", exists, kWindows);
    ASSERT_TRUE(groups);
    EXPECT_EQ(*groups,
              (std::vector<RevealGroup>{
                  {"file:///C:/Users/u", {"file:///C:/Users/u/a", "file:///C:/Users/u/b", "file:///C:/Users/u/a"}},
                  {"file:///D:/", {"file:///D:/c"}},
              }));
    // A lone slash means the root of the current folder's drive, `C:\`, which exists here and so
    // gets as far as the parent check.
    auto root = plan_reveal({"a", "/"}, R"(C:\Users\u)", exists, kWindows);
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, R"(Path doesn't have a parent: C:\)");
}

}  // namespace
}  // namespace cvn::services
