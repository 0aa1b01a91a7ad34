#include "services/opener/downloads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_backend.h"

namespace cvn::services {
namespace {

using platform::NotificationOutcome;
using Requests = std::vector<std::vector<std::string>>;

// A download folder holding `existing`, which gains each name it gives out.
struct Folder {
    std::set<std::string> existing;
    webview::ClaimName claim() {
        return [this](const std::string& name) -> Result<webview::NameClaim> {
            if (!existing.insert(name).second) return webview::NameClaim::taken;
            return webview::NameClaim::claimed;
        };
    }
};

struct DownloadsTest : ::testing::Test {
    testing::FakeBackend backend;
    Downloads downloads{backend};
    const NotificationOutcome clicked{.kind = NotificationOutcome::Kind::body, .button_id = {}, .activation_token = {}};
    const NotificationOutcome dismissed{
        .kind = NotificationOutcome::Kind::closed, .button_id = {}, .activation_token = {}};

    // The file manager's requests, each as the items it was asked to show.
    Requests revealed() {
        Requests items;
        for (const auto& request : backend.shown_items()) items.push_back(request.uris);
        return items;
    }
};

TEST_F(DownloadsTest, AStartedDownloadIsWrittenHiddenUnderItsSafeName) {
    auto first = downloads.start("../../x.txt");
    auto second = downloads.start("../../x.txt");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "x.txt");
    EXPECT_TRUE(first->temporary_name.starts_with(".x.txt.")) << first->temporary_name;
    EXPECT_TRUE(first->temporary_name.ends_with(".part")) << first->temporary_name;
    // Two downloads of one name at once never share a temporary file.
    EXPECT_NE(first->temporary_name, second->temporary_name);
    EXPECT_TRUE(backend.shown_notifications().empty());
}

TEST_F(DownloadsTest, ACompletedDownloadNeverTakesAnExistingNameAndItsNotificationRevealsIt) {
    Folder folder{{"x.txt"}};
    auto target = downloads.start("x.txt");
    ASSERT_TRUE(target);
    auto name = downloads.complete(*target, "/home/u/Downloads", folder.claim());
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "x (1).txt");

    auto& shown = backend.shown_notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].notification.title, "Download complete");
    EXPECT_EQ(shown[0].notification.body, "x (1).txt");
    EXPECT_TRUE(shown[0].notification.buttons.empty());
    ASSERT_TRUE(shown[0].on_outcome);
    // Dismissed: nothing is shown; clicked: the file, selected in its folder.
    shown[0].on_outcome(dismissed);
    EXPECT_TRUE(revealed().empty());
    shown[0].on_outcome(clicked);
    EXPECT_EQ(revealed(), (Requests{{"file:///home/u/Downloads/x%20%281%29.txt"}}));
    EXPECT_TRUE(backend.launches().empty());

    // A folder given with its separator gets no second one; with no file manager on the desktop
    // the folder opens instead.
    auto again = downloads.complete(*target, "/home/u/Downloads/", folder.claim());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "x (2).txt");
    backend.show_items_answer = platform::ShowItemsOutcome::no_file_manager;
    shown[1].on_outcome(clicked);
    ASSERT_EQ(revealed().size(), 2u);
    EXPECT_EQ(revealed().back(), std::vector<std::string>{"file:///home/u/Downloads/x%20%282%29.txt"});
    ASSERT_EQ(backend.launches().size(), 1u);
    EXPECT_EQ(backend.launches()[0].uri, "file:///home/u/Downloads");
}

TEST_F(DownloadsTest, ABackendWithWindowsPathsIsShownTheFileInAFolderWrittenItsWay) {
    backend.paths = {"\\", ";"};
    Folder folder;
    auto target = downloads.start("a b.txt");
    ASSERT_TRUE(target);
    ASSERT_TRUE(downloads.complete(*target, "C:\\Users\\u\\Downloads", folder.claim()));
    ASSERT_EQ(backend.shown_notifications().size(), 1u);
    backend.shown_notifications()[0].on_outcome(clicked);
    ASSERT_EQ(backend.shown_items().size(), 1u);
    EXPECT_EQ(backend.shown_items()[0].uris, std::vector<std::string>{"file:///C:/Users/u/Downloads/a%20b.txt"});
}

TEST_F(DownloadsTest, ADownloadThatCannotBeNamedOrFailsSaysSoWithItsName) {
    auto target = downloads.start("report.pdf");
    ASSERT_TRUE(target);
    auto name = downloads.complete(*target, "/d", [](const std::string&) -> Result<webview::NameClaim> {
        return fail("cannot name /d/report.pdf: Read-only file system", 30);
    });
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().code, 30);

    downloads.failed("../evil\n.sh");
    downloads.failed("");
    auto& shown = backend.shown_notifications();
    ASSERT_EQ(shown.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"Download failed", "report.pdf"}, {"Download failed", "evil.sh"}, {"Download failed", "download"}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].notification.title, expected[i].first);
        EXPECT_EQ(shown[i].notification.body, expected[i].second);
        // A click on a failure has nothing to reveal.
        if (shown[i].on_outcome) shown[i].on_outcome(clicked);
    }
    EXPECT_TRUE(revealed().empty());
    EXPECT_TRUE(backend.launches().empty());
}

}  // namespace
}  // namespace cvn::services
