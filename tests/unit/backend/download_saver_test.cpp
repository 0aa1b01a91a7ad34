/*
 * Tests two parts of saving downloads. The first gives a finished temporary file its final name
 * without overwriting, against real files in a folder made for the test. The second is a bounded
 * memory of URLs a person started, where `record` stores the latest word on a URL and `take`
 * answers and forgets it.
 */
#include "backend/linux/download_saver.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        // On failure the result is null and the path stays empty, which the test asserts against
        // before writing.
        GCharPtr made(g_dir_make_tmp("cvn-download-XXXXXX", nullptr));
        path = made ? made.get() : "";
    }
    // The files go first, because `g_rmdir` removes only an empty folder. Subfolders are not
    // handled.
    ~TemporaryFolder() {
        if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const gchar* name = g_dir_read_name(dir)) g_unlink((path + "/" + name).c_str());
            g_dir_close(dir);
        }
        g_rmdir(path.c_str());
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name) << text;
        return path + "/" + name;
    }
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DownloadSaver, ARenameNeverReplacesAFile) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string part = folder.write(".x.txt.1.part", "new");
    const std::string taken = folder.write("x.txt", "old");

    auto refused = rename_without_replacing(part, taken);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, platform::NameClaim::taken);
    EXPECT_EQ(read(taken), "old");
    EXPECT_EQ(read(part), "new");

    // The refused attempt left the temporary file in place, so the same file can be tried again
    // under the next name.
    auto renamed = rename_without_replacing(part, folder.path + "/x (1).txt");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, platform::NameClaim::claimed);
    EXPECT_EQ(read(folder.path + "/x (1).txt"), "new");
    EXPECT_FALSE(g_file_test(part.c_str(), G_FILE_TEST_EXISTS));

    // A temporary file that has gone is an error, not a name to move on from.
    auto missing = rename_without_replacing(part, folder.path + "/x (2).txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(PersonStartedUrls, ThePersonsLatestWordOnAUrlCountsOnce) {
    PersonStartedUrls urls;
    urls.record("https://a/1", true);
    urls.record("https://a/2", true);
    // A later `false` cancels the earlier `true`, leaving nothing to take.
    urls.record("https://a/2", false);  // a script followed it since
    EXPECT_FALSE(urls.take("https://a/2"));
    EXPECT_TRUE(urls.take("https://a/1"));
    EXPECT_FALSE(urls.take("https://a/1"));  // once
    EXPECT_FALSE(urls.take("https://a/never"));
    EXPECT_EQ(urls.size(), 0u);
}

TEST(PersonStartedUrls, SixtyFourUrlsOfEightKilobytesAtMost) {
    PersonStartedUrls urls;
    // Records 65 URLs, 0 to 64, one more than fits, so number 0 is dropped.
    for (int i = 0; i <= 64; ++i) urls.record("https://a/" + std::to_string(i), true);
    EXPECT_EQ(urls.size(), 64u);
    EXPECT_FALSE(urls.take("https://a/0"));  // the oldest went
    EXPECT_TRUE(urls.take("https://a/1"));
    EXPECT_TRUE(urls.take("https://a/64"));

    // The prefix "data:," is 6 characters, which makes the URL exactly 8192 long and still
    // accepted. One character more is not remembered.
    const std::string at_bound = "data:," + std::string(8192 - 6, 'x');
    urls.record(at_bound, true);
    urls.record(at_bound + "x", true);
    EXPECT_TRUE(urls.take(at_bound));
    EXPECT_FALSE(urls.take(at_bound + "x"));
}

}  // namespace
}  // namespace cvn::backend::linux
