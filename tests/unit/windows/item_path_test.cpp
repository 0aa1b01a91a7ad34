// File URIs of the core's Windows paths back to the paths the shell's item calls take.

#include "backend/windows/item_path.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/windows/wide_text.h"
#include "services/opener/item_paths.h"

namespace cvn::backend::windows {
namespace {

// A round trip: file_uri encodes the path, path_from_file_uri decodes it, and the result has to be
// the same text.
TEST(ItemPath, TheCoresFileUrisNameTheirPathsAgain) {
    // Percent, hash and question mark have meanings of their own in a URI, so left unescaped they
    // would cut or change the path.
    const std::string paths[] = {
        R"(C:\Users\J)"
        "\xC3\xB6"
        R"(rg\Downloads\a b (1).txt)",
        R"(C:\)",
        R"(d:\%#?;[x])",
        R"(\\server\share\x y\z)",
    };
    for (const std::string& path : paths) {
        auto uri = services::file_uri(path, services::PathStyle::windows);
        // Stops before an empty result is dereferenced below.
        ASSERT_TRUE(uri) << path;
        auto back = path_from_file_uri(*uri);
        ASSERT_TRUE(back) << *uri;
        // The path comes back as wide text, so it is turned into UTF-8 for the comparison.
        EXPECT_EQ(from_wide(*back), path) << *uri;
    }
    EXPECT_EQ(path_from_file_uri("file:///C:"), std::wstring(LR"(C:\)"));
}

TEST(ItemPath, AnythingElseNamesNoPath) {
    for (const char* uri :
         {"", "file:", "file:relative", "https://server/share/x", "file:///tmp/x", "file:///C", "file:///C:/a%2",
          "file:///C:/a%zz", "file:///C:/a%00b", "file://server", "file://server/", "file:////x"}) {
        EXPECT_FALSE(path_from_file_uri(uri)) << uri;
    }
}

}  // namespace
}  // namespace cvn::backend::windows
