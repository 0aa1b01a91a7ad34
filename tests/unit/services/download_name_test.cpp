/*
 * Pins how a suggested name turns into a file name in the download folder. The suggestion is
 * reduced to one plain name, a hidden temporary name carries it together with a token, and numbers
 * are added until a claim callback accepts a name. The callbacks play the folder, so nothing here
 * touches a disk.
 */
#include "services/downloads/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace cvn::services {
namespace {

using namespace std::string_view_literals;

TEST(DownloadName, SuggestionsBecomeOnePlainFileName) {
    const std::string long_stem(300, 'a');
    // 300 bytes in all, so that a cut by bytes can land inside a character.
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xe2\x82\xac";  // three bytes each
        return s;
    }();
    struct Case {
        std::string suggested;
        std::string safe;
    };
    // Both slashes separate, and only what follows the last one is kept, so "folder/" leaves
    // nothing and becomes "download". The bound works out at 200 bytes: ".pdf" leaves 196 for the
    // stem. With ".txt" the euro signs also get 196, but only 65 whole ones fit, which is 195
    // bytes.
    const Case cases[] = {
        {"../../x.txt", "x.txt"},
        {".bashrc", "bashrc"},
        {"", "download"},
        {"a/b", "b"},
        {"..\\..\\win.ini", "win.ini"},
        {"/etc/passwd", "passwd"},
        {"folder/", "download"},
        {"..", "download"},
        {" . .. ", "download"},
        {"  .hidden file  ", "hidden file"},
        {"re\x01po\nrt\x7f.pdf", "report.pdf"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        {"\x1b[31mred.txt", "[31mred.txt"},
        {"next\xc2\x85line.txt", "nextline.txt"},  // U+0085, a C1 control
        {"\n\t.profile", "profile"},
        {"\xff\xfe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt"},  // ill-formed bytes become U+FFFD
        {"na\xc3\xafve r\xc3\xa9sum\xc3\xa9.pdf", "na\xc3\xafve r\xc3\xa9sum\xc3\xa9.pdf"},
        {"report (final).tar.gz", "report (final).tar.gz"},
        // Cut to the bound with the extension kept, never inside a character.
        {long_stem + ".pdf", std::string(196, 'a') + ".pdf"},
        {euros + ".txt", euros.substr(0, 195) + ".txt"},
        {"x." + long_stem, "x." + std::string(198, 'a')},
        {std::string(195, 'a') + "  b.txt", std::string(195, 'a') + ".txt"},  // no space left before the dot
    };
    for (const Case& c : cases) {
        const std::string safe = safe_download_name(c.suggested);
        EXPECT_EQ(safe, c.safe) << c.suggested;
        EXPECT_LE(safe.size(), kMaxDownloadNameBytes) << c.suggested;
        EXPECT_TRUE(base::is_valid_utf8(safe)) << c.suggested;
        // Making a safe name safe again must change nothing. A cut can expose a space: 195 letters
        // and two spaces cut to 196 bytes end in one, which has to go in the same pass.
        EXPECT_EQ(safe_download_name(safe), safe) << "made safe twice: " << c.suggested;
    }
}

// Zero leaves the name alone. Where there is no dot, or nothing after the last one, the number
// goes at the end.
TEST(DownloadName, NumbersGoBeforeTheLastExtension) {
    struct Case {
        std::string_view name;
        unsigned n;
        std::string_view numbered;
    };
    const Case cases[] = {
        {"x.txt", 0, "x.txt"},
        {"x.txt", 1, "x (1).txt"},
        {"x.txt", 12, "x (12).txt"},
        {"bashrc", 2, "bashrc (2)"},
        {"archive.tar.gz", 1, "archive.tar (1).gz"},
        {"trailing.", 1, "trailing. (1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name;
}

TEST(DownloadName, TheTemporaryNameIsHiddenAndCarriesTheToken) {
    // The token is padded to 16 hexadecimal digits, so its length is the same for small and large
    // values.
    EXPECT_EQ(temporary_download_name("x.txt", 0x1f), ".x.txt.000000000000001f.part");
    EXPECT_EQ(temporary_download_name("x.txt", 0xfedcba9876543210), ".x.txt.fedcba9876543210.part");
}

TEST(DownloadName, AClaimTakesTheFirstFreeNumber) {
    // "x (3).txt" is never tried, because the search stops at the gap before it.
    const std::set<std::string> existing = {"x.txt", "x (1).txt", "x (3).txt"};
    std::vector<std::string> tried;
    auto claimed = claim_download_name("x.txt", [&](const std::string& name) -> Result<platform::NameClaim> {
        tried.push_back(name);
        return existing.contains(name) ? platform::NameClaim::taken : platform::NameClaim::claimed;
    });
    ASSERT_TRUE(claimed);
    EXPECT_EQ(*claimed, "x (2).txt");
    EXPECT_EQ(tried, (std::vector<std::string>{"x.txt", "x (1).txt", "x (2).txt"}));

    auto free = claim_download_name(
        "y.txt", [](const std::string&) -> Result<platform::NameClaim> { return platform::NameClaim::claimed; });
    EXPECT_EQ(free.value_or(""), "y.txt");
}

TEST(DownloadName, AClaimStopsAtAnErrorOrTheLastNumber) {
    int calls = 0;
    // An error from the callback ends the search at once and reaches the caller, instead of
    // counting as a taken name.
    auto broken = claim_download_name("x.txt", [&](const std::string&) -> Result<platform::NameClaim> {
        ++calls;
        return fail("disk full", 28);
    });
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "disk full");
    EXPECT_EQ(calls, 1);

    // With each name taken the search still ends, with an error that gives the name without a
    // number.
    auto full = claim_download_name(
        "x.txt", [&](const std::string&) -> Result<platform::NameClaim> { return platform::NameClaim::taken; });
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message, "no free file name for x.txt");
}

}  // namespace
}  // namespace cvn::services
