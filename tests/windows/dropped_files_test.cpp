// The files of a drop read for the page, from real files in a folder of the test's own.

#include "backend/windows/dropped_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0U);
        static int made = 0;
        folder_ = from_wide(temp) + "cvn-drop-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
        ASSERT_TRUE(CreateDirectoryW(to_wide(folder_).c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::string& path : made_) DeleteFileW(to_wide(path).c_str());
        RemoveDirectoryW(to_wide(folder_ + "\\folder").c_str());
        RemoveDirectoryW(to_wide(folder_).c_str());
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "\\" + name;
        HANDLE handle = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // 2023-11-14 22:13:20.250 UTC, in 100 ns steps from 1601.
        const ULONGLONG when = 1700000000250ULL * 10000 + 116444736000000000ULL;
        const FILETIME time{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
        SetFileTime(handle, nullptr, nullptr, &time);
        CloseHandle(handle);
        made_.push_back(path);
        return path;
    }
    static std::vector<std::string> names(const std::vector<platform::DroppedFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f.name);
        return out;
    }

    std::string folder_;
    std::vector<std::string> made_;
};

TEST_F(DroppedFilesTest, ReadsPlainFilesWithNameTypeAndTime) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L".cvndrop", L"Content Type", REG_SZ, L"application/x-cvn-drop",
                              sizeof L"application/x-cvn-drop"),
              ERROR_SUCCESS);
    const std::string note = file("a note.cvndrop", std::string("two\0lines\r\n", 11));
    const std::string plain = file("no type.cvnnone", "x");
    const auto files = read_dropped_files({note, plain, file("empty", "")});
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".cvndrop");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L".cvndrop");
    ASSERT_EQ(names(files), (std::vector<std::string>{"a note.cvndrop", "no type.cvnnone", "empty"}));
    EXPECT_EQ(files[0].bytes, std::string("two\0lines\r\n", 11));
    EXPECT_EQ(files[0].type, "application/x-cvn-drop");
    EXPECT_EQ(files[0].last_modified, 1700000000250);
    EXPECT_EQ(files[1].type, "");
    EXPECT_EQ(files[2].bytes, "");
}

// What a drop may name that is no file to hand over: a folder, a device, a pipe (whose opening
// would connect to it), a link, and what is not there. None is read, and none blocks the reader.
TEST_F(DroppedFilesTest, LeavesOutFoldersDevicesPipesLinksAndWhatIsNotThere) {
    const std::string folder = folder_ + "\\folder";
    ASSERT_TRUE(CreateDirectoryW(to_wide(folder).c_str(), nullptr));
    const std::wstring pipe_name = L"\\\\.\\pipe\\cvn-drop-" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string secret = file("secret", "not for the page");
    const std::string kept = file("kept.txt", "kept");
    std::vector<std::string> paths = {folder,   from_wide(pipe_name), "\\\\.\\NUL", folder_ + "\\NUL",
                                      "CONIN$", folder_ + "\\gone"};
    const std::string link = folder_ + "\\link";
    if (CreateSymbolicLinkW(to_wide(link).c_str(), to_wide(secret).c_str(), 0)) {
        made_.push_back(link);
        paths.push_back(link);
    }
    paths.push_back(kept);
    EXPECT_EQ(names(read_dropped_files(paths)), std::vector<std::string>{"kept.txt"});
    // The pipe's one instance is still free: the reader never connected to it.
    HANDLE client = CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    CloseHandle(pipe);
}

// The bytes of a drop are bounded together: a file past them is left out while one that still
// fits is read. The number of files is bounded at 64: the 65th is left out.
TEST_F(DroppedFilesTest, FilesPastTheLimitsAreLeftOut) {
    const std::string six = file("six", "123456");
    const std::string four = file("four", "abcd");
    const struct {
        std::vector<std::string> paths;
        DropLimits limits;
        std::vector<std::string> read;
    } cases[] = {
        {{six, six, four}, {.files = 8, .bytes = 10}, {"six", "four"}},
        {{six}, {.files = 8, .bytes = 5}, {}},
        {{six}, {.files = 8, .bytes = 6}, {"six"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(read_dropped_files(c.paths, c.limits)), c.read);

    std::vector<std::string> many(platform::kMaxDroppedFiles, four);
    EXPECT_EQ(read_dropped_files(many).size(), 64U);
    many.push_back(six);
    const auto files = read_dropped_files(many);
    EXPECT_EQ(files.size(), 64U);
    EXPECT_EQ(files.back().name, "four");
}

}  // namespace
}  // namespace cvn::backend::windows
