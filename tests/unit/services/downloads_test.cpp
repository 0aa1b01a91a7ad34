/*
 * Takes downloads from admit through start to complete or failed and checks the log lines,
 * notifications and file manager requests that result. Everything outside is simulated: the
 * backend records what it is asked to do, Folder plays the disk, and a plain variable is the
 * clock. Time moves only when a test adds to it, and a delayed task runs only when a test calls
 * it. A download counts as running from its admission until it ends, and notices wait while others
 * run.
 */
#include "services/downloads/downloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/downloads/download_policy.h"
#include "support/fake_backend.h"

namespace cvn::services {
namespace {

using platform::NotificationOutcome;
using Requests = std::vector<std::vector<std::string>>;
using Shown = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kService = "https://mail.example";

// A download folder holding `existing`, which gains each name it gives out.
struct Folder {
    std::set<std::string> existing;
    platform::ClaimName claim() {
        // The callback holds a pointer to this Folder, which therefore has to outlive it.
        return [this](const std::string& name) -> Result<platform::NameClaim> {
            // insert looks the name up and takes it in one step; second is false when it was there
            // already.
            if (!existing.insert(name).second) return platform::NameClaim::taken;
            return platform::NameClaim::claimed;
        };
    }
};

platform::DownloadRequest from_service(std::string url = "https://mail.example/file") {
    return {.url = std::move(url), .referrer = "https://mail.example/mail", .fetch_site = {}, .person_started = false};
}

// The log and clock callbacks reach into the fixture. backend, lines and now are declared before
// downloads, so they are constructed earlier and destroyed later than the object that uses them.
struct DownloadsTest : ::testing::Test {
    testing::FakeBackend backend;
    std::vector<std::string> lines;
    std::chrono::steady_clock::time_point now{};
    Downloads downloads{backend, kService, [this](std::string_view line) { lines.emplace_back(line); },
                        [this] { return now; }};
    Folder folder;
    const NotificationOutcome clicked{.kind = NotificationOutcome::Kind::body, .button_id = {}, .activation_token = {}};
    const NotificationOutcome dismissed{
        .kind = NotificationOutcome::Kind::closed, .button_id = {}, .activation_token = {}};

    // A refusal is recorded as a test failure with its message, and 0 is returned so that the test
    // can carry on.
    std::uint64_t admitted(platform::DownloadRequest request = from_service()) {
        auto id = downloads.admit(request);
        EXPECT_TRUE(id) << (id ? "" : id.error().message);
        return id ? *id : 0;
    }
    // Admits and starts one download suggesting `name`.
    std::pair<std::uint64_t, platform::DownloadTarget> started(std::string_view name) {
        // Each call admits a new download, so calling this twice with one name gives two that run
        // side by side.
        const std::uint64_t id = admitted();
        auto target = downloads.start(id, name);
        EXPECT_TRUE(target);
        return {id, target ? *target : platform::DownloadTarget{}};
    }
    // Claims from the fixture's folder, which remembers the name, so a later download of the same
    // name gets a number.
    Result<std::string> saved(const std::pair<std::uint64_t, platform::DownloadTarget>& download) {
        return downloads.complete(download.first, download.second, "/home/u/Downloads", folder.claim());
    }
    Shown shown() {
        Shown texts;
        for (const auto& n : backend.shown_notifications())
            texts.emplace_back(n.notification.title, n.notification.body);
        return texts;
    }
    // The file manager's requests, each as the items it was asked to show.
    Requests revealed() {
        Requests items;
        for (const auto& request : backend.shown_items()) items.push_back(request.uris);
        return items;
    }
};

TEST_F(DownloadsTest, AStartedDownloadIsWrittenHiddenUnderItsSafeName) {
    // Only the targets are kept and neither download is ended, which is why two are still running
    // below and no notification has appeared.
    auto first = started("../../x.txt").second;
    auto second = started("../../x.txt").second;
    EXPECT_EQ(first.name, "x.txt");
    EXPECT_TRUE(first.temporary_name.starts_with(".x.txt.")) << first.temporary_name;
    EXPECT_TRUE(first.temporary_name.ends_with(".part")) << first.temporary_name;
    // Two downloads of one name at once never share a temporary file.
    EXPECT_NE(first.temporary_name, second.temporary_name);
    EXPECT_TRUE(backend.shown_notifications().empty());
    EXPECT_EQ(downloads.running(), 2u);
}

TEST_F(DownloadsTest, ACompletedDownloadNeverTakesAnExistingNameAndItsNotificationRevealsIt) {
    folder.existing = {"x.txt"};
    auto name = saved(started("x.txt"));
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "x (1).txt");
    EXPECT_EQ(lines, std::vector<std::string>{"corvinelle-mail: a download was saved: /home/u/Downloads/x (1).txt"});

    // A reference to the backend's own list, so the second notification can be read through it
    // further down.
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
    // In the file URL the space becomes %20 and the parentheses %28 and %29.
    EXPECT_EQ(revealed(), (Requests{{"file:///home/u/Downloads/x%20%281%29.txt"}}));
    EXPECT_TRUE(backend.launches().empty());

    // A folder given with its separator gets no second one; with no file manager on the desktop
    // the folder opens instead.
    now += kDownloadNoticeInterval;
    // The clock has moved on by the whole interval, so this download's notification is not held
    // back and becomes shown[1].
    auto download = started("x.txt");
    auto again = downloads.complete(download.first, download.second, "/home/u/Downloads/", folder.claim());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "x (2).txt");
    backend.show_items_answer = platform::ShowItemsOutcome::no_file_manager;
    shown[1].on_outcome(clicked);
    // The file manager is asked first, and only its answer leads to opening the folder, whose URL
    // carries no trailing slash.
    ASSERT_EQ(revealed().size(), 2u);
    EXPECT_EQ(revealed().back(), std::vector<std::string>{"file:///home/u/Downloads/x%20%282%29.txt"});
    ASSERT_EQ(backend.launches().size(), 1u);
    EXPECT_EQ(backend.launches()[0].uri, "file:///home/u/Downloads");
}

TEST_F(DownloadsTest, ABackendWithWindowsPathsIsShownTheFileInAFolderWrittenItsWay) {
    // The backend's separator joins folder and name. In the URL the backslashes turn into slashes,
    // and one more slash goes before the drive letter.
    backend.paths = {"\\", ";"};
    auto download = started("a b.txt");
    ASSERT_TRUE(downloads.complete(download.first, download.second, "C:\\Users\\u\\Downloads", folder.claim()));
    ASSERT_EQ(backend.shown_notifications().size(), 1u);
    backend.shown_notifications()[0].on_outcome(clicked);
    EXPECT_EQ(revealed(), (Requests{{"file:///C:/Users/u/Downloads/a%20b.txt"}}));
}

TEST_F(DownloadsTest, ADownloadThatCannotBeNamedOrFailsSaysSoWithItsNameOnceEach) {
    auto download = started("report.pdf");
    auto name = downloads.complete(download.first, download.second, "/d",
                                   [](const std::string&) -> Result<platform::NameClaim> {
                                       // An error while claiming a name ends the download: the
                                       // caller gets the error with its code, and the failure is
                                       // also logged and notified.
                                       return fail("cannot name /d/report.pdf: Read-only file system", 30);
                                   });
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().code, 30);

    // Admitted but never started, so failed has to make the suggested name safe itself: the folder
    // part and the line break go, leaving "evil.sh".
    const std::uint64_t evil = admitted();
    // Steps of a whole interval keep the failures apart; closer together they would be merged into
    // one notification.
    now += kDownloadNoticeInterval;
    downloads.failed(evil, "../evil\n.sh", "Connection reset");
    downloads.failed(evil, "again", "twice");  // ended already: nothing more
    now += kDownloadNoticeInterval;
    downloads.failed(admitted(), "", "Cancelled");
    EXPECT_EQ(
        shown(),
        (Shown{{"Download failed", "report.pdf"}, {"Download failed", "evil.sh"}, {"Download failed", "download"}}));
    for (const auto& n : backend.shown_notifications()) EXPECT_FALSE(n.on_outcome);  // nothing to reveal
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "corvinelle-mail: a download failed: report.pdf: cannot name /d/report.pdf: Read-only file system",
                  "corvinelle-mail: a download failed: evil.sh: Connection reset",
                  "corvinelle-mail: a download failed: download: Cancelled"}));
    // Downloads that were never started have left the count as well, and the repeated failure did
    // not upset it.
    EXPECT_EQ(downloads.running(), 0u);
}

TEST_F(DownloadsTest, DownloadsThatRunTogetherEndInOneNotificationThatCountsThem) {
    struct Case {
        std::vector<bool> saves;  // in the order they end
        const char* title;
        const char* body;
    };
    // Names appear in the order the downloads end, whatever their outcome. At most three are
    // written out, so five give three names and "and 2 more". A mixed group gives the total and
    // both counts.
    const Case cases[] = {
        {{true, true}, "2 downloads complete", "f0.txt, f1.txt"},
        {{false, false, false}, "3 downloads failed", "f0.txt, f1.txt, f2.txt"},
        {{true, false, true, true, false}, "5 downloads: 3 complete, 2 failed", "f0.txt, f1.txt, f2.txt and 2 more"},
    };
    for (const Case& c : cases) {
        backend.shown_notifications().clear();
        std::vector<std::pair<std::uint64_t, platform::DownloadTarget>> running;
        // All are started before the first one ends, which is what makes them a single group.
        for (std::size_t i = 0; i < c.saves.size(); ++i) running.push_back(started("f" + std::to_string(i) + ".txt"));
        for (std::size_t i = 0; i < running.size(); ++i) {
            EXPECT_TRUE(backend.shown_notifications().empty()) << c.title;  // until the last one ends
            if (c.saves[i]) {
                ASSERT_TRUE(saved(running[i]));
            } else {
                downloads.failed(running[i].first, running[i].second.name, "reset");
            }
        }
        EXPECT_EQ(shown(), (Shown{{c.title, c.body}}));
        // Frees the names, so the next case gets them without numbers; the step of the clock keeps
        // its notification from being held back.
        folder.existing.clear();
        now += kDownloadNoticeInterval;
    }
    // A click on the last shows its saved files, in one request.
    backend.shown_notifications().back().on_outcome(clicked);
    // Downloads 0, 2 and 3 were saved. f3.txt is included although the text only counted it among
    // the "2 more", and the two that failed are left out.
    EXPECT_EQ(revealed(), (Requests{{"file:///home/u/Downloads/f0.txt", "file:///home/u/Downloads/f2.txt",
                                     "file:///home/u/Downloads/f3.txt"}}));
}

TEST_F(DownloadsTest, DownloadsThatEndCloseTogetherWaitAndAreShownAsOne) {
    ASSERT_TRUE(saved(started("a.txt")));
    EXPECT_EQ(shown(), (Shown{{"Download complete", "a.txt"}}));
    // Within four seconds of it: held, and shown once the four seconds are over.
    now += kDownloadNoticeInterval - std::chrono::milliseconds(1);
    ASSERT_TRUE(saved(started("b.txt")));
    ASSERT_TRUE(saved(started("c.txt")));
    EXPECT_EQ(shown().size(), 1u);
    // Two downloads ended in the wait but share one task, set for what is left of the interval:
    // 4000 - 3999 = 1 millisecond.
    ASSERT_EQ(backend.after.size(), 1u);
    EXPECT_EQ(backend.after[0].delay, std::chrono::milliseconds(1));
    now += std::chrono::milliseconds(1);
    // The list is emptied before the task runs, so anything the task schedules would land in a
    // fresh list.
    std::exchange(backend.after, {})[0].task();
    EXPECT_EQ(shown().back(), (std::pair<std::string, std::string>{"2 downloads complete", "b.txt, c.txt"}));
    // Exactly four seconds on: shown at once.
    now += kDownloadNoticeInterval;
    downloads.failed(admitted(), "d.txt", "reset");
    EXPECT_EQ(shown().back(), (std::pair<std::string, std::string>{"Download failed", "d.txt"}));
    EXPECT_TRUE(backend.after.empty());
    // A wait that ends while another runs leaves the notice to that one's end.
    ASSERT_TRUE(saved(started("e.txt")));
    // e.txt ended at the very moment of the last notice and is being held; f.txt starts during
    // that wait.
    auto running = started("f.txt");
    now += kDownloadNoticeInterval;
    std::exchange(backend.after, {})[0].task();
    // Still the three notices for a, for b with c, and for d. The task ran but showed nothing,
    // because f.txt had not ended.
    EXPECT_EQ(shown().size(), 3u);
    ASSERT_TRUE(saved(running));
    EXPECT_EQ(shown().back(), (std::pair<std::string, std::string>{"2 downloads complete", "e.txt, f.txt"}));
    EXPECT_EQ(shown().size(), 4u);
}

TEST_F(DownloadsTest, SixteenRunAtOnceAndTheSeventeenthIsRefusedWithOneLine) {
    std::vector<std::pair<std::uint64_t, platform::DownloadTarget>> running;
    // Sharing one name does no harm, as final names are claimed only on completion.
    for (int i = 0; i < 16; ++i) running.push_back(started("f.txt"));
    EXPECT_TRUE(lines.empty());
    auto refused = downloads.admit(from_service("https://mail.example/seventeenth"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "16 downloads are running already");
    EXPECT_EQ(lines, std::vector<std::string>{"corvinelle-mail: a download was refused, 16 downloads are running "
                                              "already: \"https://mail.example/seventeenth\""});
    // Once one ends there is room for one more.
    ASSERT_TRUE(saved(running.back()));
    running.pop_back();
    EXPECT_TRUE(downloads.admit(from_service()));
    // The admission just before took the free place without being started, so this one is refused.
    EXPECT_FALSE(downloads.admit(from_service()));
}

TEST_F(DownloadsTest, AForeignDownloadWithoutAPersonIsRefusedAndItsUrlQuotedShort) {
    const std::string url = "https://elsewhere.example/\x01\"" + std::string(100, 'a');
    auto refused = downloads.admit(
        {.url = url, .referrer = "https://elsewhere.example/", .fetch_site = {}, .person_started = false});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, std::string(kNotStartedByPersonText));
    ASSERT_EQ(lines.size(), 1u);
    // The first 80 characters of the URL are quoted, counted before escaping. The address up to
    // its slash is 26, the control character and the quote make 28, and 52 letters fill the rest.
    // The ellipsis after the closing quote marks the cut.
    EXPECT_EQ(lines[0],
              "corvinelle-mail: a download was refused, started by a page of another origin than the "
              "service without a click or key press in it: \"https://elsewhere.example/\\x01\\\"" +
                  std::string(80 - 28, 'a') + "\"…");
    // A refused download takes no place and is only logged; the user sees no notification.
    EXPECT_EQ(downloads.running(), 0u);
    EXPECT_TRUE(backend.shown_notifications().empty());
    // The same with a person's click is saved.
    EXPECT_TRUE(downloads.admit({.url = url, .referrer = {}, .fetch_site = {}, .person_started = true}));
}

TEST_F(DownloadsTest, TwentyLinesAMinuteThenACountOfThoseLeftOut) {
    // This blob URL names no origin and no person started it, so each admission is refused and
    // asks for one log line.
    const platform::DownloadRequest foreign{
        .url = "blob:null/x", .referrer = {}, .fetch_site = {}, .person_started = false};
    // 25 refusals write 20 lines and leave out 5.
    for (int i = 0; i < 25; ++i) (void)downloads.admit(foreign);
    EXPECT_EQ(lines.size(), 20u);
    now += std::chrono::seconds(59);
    (void)downloads.admit(foreign);
    // After 59 seconds the same minute still counts, so a sixth line is left out.
    EXPECT_EQ(lines.size(), 20u);
    now += std::chrono::seconds(1);
    (void)downloads.admit(foreign);
    // The full minute is over: the count of 6 is written first, then the new refusal, which makes
    // 20 + 2 lines.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[20], "corvinelle-mail: 6 download lines left out");
    EXPECT_TRUE(lines[21].starts_with("corvinelle-mail: a download was refused")) << lines[21];
}

}  // namespace
}  // namespace cvn::services
