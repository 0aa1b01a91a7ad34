/*
 * Checks how dropped paths become file contents for a page, using real files, links and pipes in a
 * fresh temporary folder per test. `read_dropped_files` takes the paths in order and returns name,
 * type, bytes and modification time for those it accepts. Paths it does not accept are left out
 * without failing the rest, so the tests mostly compare the list of names that remains.
 */
#include "backend/linux/dropped_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cvn::backend::linux {
namespace {

class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = (std::filesystem::temp_directory_path() / "cvn-drop-XXXXXX").string();
        // `mkdtemp` writes the chosen name over the X's in the buffer, so the path is stored only
        // afterwards.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr) << std::strerror(errno);
        folder_ = folder;
    }
    // Removes symbolic links themselves and not what they point to, so the targets outside the
    // folder are untouched.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::vector<std::string> names(const std::vector<platform::DroppedFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f.name);
        return out;
    }

    std::filesystem::path folder_;
};

TEST_F(DroppedFilesTest, ReadsRegularFilesWithNameTypeAndTime) {
    const std::string note = file("a note.txt", "a file from the file manager\n");
    // The length is given because the bytes contain nulls, at which a plain string literal would
    // end: 8 signature bytes, 4 of chunk length and 4 of chunk name make 16.
    const std::string png = file("picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Sets access and modification time alike. The quarter second shows that milliseconds survive:
    // 1700000000 s and 250000000 ns become 1700000000250.
    struct timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), times, 0), 0);

    const auto files = read_dropped_files({note, png, file("empty", "")});
    ASSERT_EQ(names(files), (std::vector<std::string>{"a note.txt", "picture", "empty"}));
    EXPECT_EQ(files[0].bytes, "a file from the file manager\n");
    EXPECT_EQ(files[0].type, "text/plain");
    EXPECT_EQ(files[0].last_modified, 1700000000250);
    EXPECT_EQ(files[1].type, "image/png");  // told by its content, without a name that says it
    EXPECT_EQ(files[2].bytes, "");
}

// What a drop may name that is no file to hand over: none is read, and none blocks the reader.
TEST_F(DroppedFilesTest, LeavesOutLinksFoldersPipesDevicesAndWhatIsNotThere) {
    // The link's target is an ordinary readable file, so its absence from the result shows that
    // the link itself is refused, not that reading failed.
    const std::string secret = file("secret", "not for the page");
    const std::string link = (folder_ / "link").string();
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    const std::string shadow_link = (folder_ / "shadow").string();
    ASSERT_EQ(::symlink("/etc/shadow", shadow_link.c_str()), 0);
    const std::string pipe = (folder_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // a read would wait for a writer that never comes
    const std::string kept = file("kept.txt", "kept");

    // The acceptable file comes last, so it is returned only if the reader gets past each of the
    // others, the endless "/dev/zero" among them.
    const auto files = read_dropped_files(
        {link, shadow_link, folder_.string(), pipe, "/dev/zero", "/dev/null", (folder_ / "gone").string(), kept});
    EXPECT_EQ(names(files), std::vector<std::string>{"kept.txt"});
}

TEST_F(DroppedFilesTest, FilesPastTheLimitsAreLeftOut) {
    // With 10 bytes allowed, the first file uses 6, the second would make 12 and is skipped, and
    // the three-byte one brings the total to 9. A skipped file uses up none of the allowance.
    const std::string six = file("six", "123456");
    const std::string three = file("three", "abc");
    // Past the bytes, a file that still fits is kept; past the number, none is read.
    EXPECT_EQ(names(read_dropped_files({six, six, three}, {.files = 8, .bytes = 10})),
              (std::vector<std::string>{"six", "three"}));
    // Here the bytes would allow all three, 15 of 100, so it is the limit of two files that drops
    // the last.
    EXPECT_EQ(names(read_dropped_files({six, three, six}, {.files = 2, .bytes = 100})),
              (std::vector<std::string>{"six", "three"}));
    // The byte limit is inclusive: six bytes are refused at 5 and accepted at 6.
    EXPECT_EQ(names(read_dropped_files({six}, {.files = 8, .bytes = 5})), std::vector<std::string>{});
    EXPECT_EQ(names(read_dropped_files({six}, {.files = 8, .bytes = 6})), std::vector<std::string>{"six"});
}

}  // namespace
}  // namespace cvn::backend::linux
