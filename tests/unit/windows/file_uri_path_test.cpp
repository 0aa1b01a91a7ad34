/*
 * Checks the conversion of file URIs to Windows paths in UTF-8: drive and share forms become
 * paths, and any text in the second table gives std::nullopt.
 */
#include "backend/windows/file_uri_path.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

TEST(FileUriPath, DrivesAndSharesBecomeTheirPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///C:/Users/a/Downloads/report.pdf", "C:\\Users\\a\\Downloads\\report.pdf"},
        {"file:///C:/", "C:\\"},
        {"file:///C:", "C:\\"},
        {"file:///d:/a%20b/%C3%BC.txt", "d:\\a b\\\xc3\xbc.txt"},
        {"file:///C:/100%25", "C:\\100%"},
        {"file://server/share/folder/file.txt", "\\\\server\\share\\folder\\file.txt"},
        {"file://server/share", "\\\\server\\share"},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(path_from_file_uri(uri), std::optional<std::string>(path)) << uri;
}

TEST(FileUriPath, WhatNamesNoFileIsRefused) {
    // Among them are relative paths, cut or non-hexadecimal escapes, an encoded NUL and a server
    // without a share.
    for (const char* uri : {"", "https://example.com/", "file:", "file://", "file:///", "file:///relative/path",
                            "file:///C:relative", "file:///C:/a%2", "file:///C:/a%zz", "file:///C:/nul%00byte",
                            "file://server", "file:////share"}) {
        EXPECT_EQ(path_from_file_uri(uri), std::nullopt) << uri;
    }
}

}  // namespace
}  // namespace cvn::backend::windows
