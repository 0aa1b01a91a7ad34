// Toasts through the stand-in toast and XML classes, registered for the system's class names in
// this Wine prefix: the document each toast is shown with, the events subscribed, and the first
// outcome reported once, for at most kMaxWaitingToasts toasts at a time.

#include "backend/windows/toast_notifier.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cvn::backend::windows {
namespace {

using ToastsExport = int (*)(char*, int, bool);
using ToastRaiseExport = void (*)(const char*, const char*, const wchar_t*);

// Gives the folder of the test program without a trailing backslash, so callers add their own.
std::wstring own_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Outcomes the notifier hands to "the main thread", which here is the test waiting for them.
struct Posted {
    // Guards `tasks`, which the notifier's threads fill while the test's thread takes from it.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    void post(std::function<void()> task) {
        {
            std::scoped_lock hold(lock);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }
    // Runs what was posted; waits for one task at most `seconds` (a stuck thread fails the test
    // rather than hanging it).
    bool run_one(int seconds) {
        std::unique_lock hold(lock);
        // The predicate covers a task posted before the wait began as well as wakeups without one;
        // false means the time ran out with nothing queued.
        if (!changed.wait_for(hold, std::chrono::seconds(seconds), [&] { return !tasks.empty(); })) return false;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        // Released before the task runs, so that a task which posts again does not deadlock on the
        // same mutex.
        hold.unlock();
        task();
        return true;
    }
    // Looks at the queue as it is now and does not wait for a task that may still be coming.
    bool empty() {
        std::scoped_lock hold(lock);
        return tasks.empty();
    }
};

// Shared ground for the tests: the system classes are registered to a library beside the test
// program, whose exports then tell what the notifier did and raise events on its toasts.
// GoogleTest builds a new fixture for each test, so the queue and notifier are fresh, while the
// library and its count of shown toasts carry on from test to test.
class Toasts : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the registrations are in place before a
    // notifier activates a class.
    static void SetUpTestSuite() {
        const std::wstring library = own_folder() + L"\\toast-standin\\toasts.dll";
        for (const wchar_t* name :
             {L"Windows.UI.Notifications.ToastNotificationManager", L"Windows.UI.Notifications.ToastNotification",
              L"Windows.Data.Xml.Dom.XmlDocument"}) {
            const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\WindowsRuntime\\ActivatableClassId\\") + name;
            // The size is in bytes and includes the terminating zero, as REG_SZ data requires.
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DllPath", REG_SZ, library.c_str(),
                            static_cast<DWORD>((library.size() + 1) * sizeof(wchar_t)));
        }
        standin() = LoadLibraryW(library.c_str());
    }
    // A static inside a function, since the handle must outlive the single fixture objects. It
    // stays null if the library could not be loaded.
    static HMODULE& standin() {
        static HMODULE module = nullptr;
        return module;
    }
    std::string record(int* shown = nullptr) {
        // The cast goes through void* because GCC warns about a direct cast between unlike
        // function types.
        auto read = reinterpret_cast<ToastsExport>(reinterpret_cast<void*>(GetProcAddress(standin(), "StandinToasts")));
        std::string buffer(1 << 20, '\0');
        // The tests count on `true` emptying the record after it is read: a second call returns
        // just what was added since, so a result needed twice must be kept. The count of shown
        // toasts is not reset.
        const int count = read(buffer.data(), static_cast<int>(buffer.size()), true);
        if (shown != nullptr) *shown = count;
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }
    int shown_count() {
        auto read = reinterpret_cast<ToastsExport>(reinterpret_cast<void*>(GetProcAddress(standin(), "StandinToasts")));
        // Asks for the count with no buffer, and with `false`, so that polling does not use up the
        // record.
        return read(nullptr, 0, false);
    }
    // Waits until `count` toasts were shown in all.
    bool wait_shown(int count) {
        // Polls for about 30 seconds (3000 times 10 ms), because the toast is shown some time
        // after show() returns.
        for (int i = 0; i < 3000 && shown_count() < count; ++i) Sleep(10);
        return shown_count() >= count;
    }
    // `marker` is a piece of text from the toast's document that picks the toast to raise the
    // event on, so it must match no other toast.
    void raise(const char* marker, const char* event, const wchar_t* arguments = L"") {
        auto fire =
            reinterpret_cast<ToastRaiseExport>(reinterpret_cast<void*>(GetProcAddress(standin(), "StandinToastRaise")));
        fire(marker, event, arguments);
    }

    // Declared before `notifier_`, so it is built first and destroyed last: the notifier's
    // callback posts into it for as long as the notifier exists.
    Posted posted_;
    int reported_ = 0;
    ToastNotifier notifier_{"com.corvinelle.mail", "C:\\Program Files\\corvinelle mail",
                            [this](std::function<void()> task) { posted_.post(std::move(task)); }};
};

platform::DesktopNotification notification(const std::string& title) {
    // The body holds &, < and > to show that text is escaped. The two buttons are there even for
    // tests that expect none in the document.
    return platform::DesktopNotification{
        title, "x & <y>", {platform::NotificationSound::Kind::named, "Mail"}, {{"reply", "Reply"}, {"later", "Later"}}};
}

TEST_F(Toasts, ShownWithTheDocumentAndFirstOutcomeReportedOnce) {
    ASSERT_NE(standin(), nullptr);
    const struct {
        const char* event;
        const wchar_t* arguments;
        platform::NotificationOutcome::Kind kind;
        std::string button;
    } cases[] = {
        {"activated", L"", platform::NotificationOutcome::Kind::body, ""},
        {"activated", L"reply", platform::NotificationOutcome::Kind::button, "reply"},
        {"dismissed", L"", platform::NotificationOutcome::Kind::closed, ""},
        {"failed", L"", platform::NotificationOutcome::Kind::closed, ""},
    };
    // Earlier tests may have shown toasts already, so counting starts from the present number, not
    // from zero.
    int total = shown_count();
    for (const auto& c : cases) {
        // The running number makes each title unique, and the tags in it must come out as text.
        const std::string title = std::string("<b>") + c.event + "</b> " + std::to_string(total);
        std::vector<platform::NotificationOutcome> outcomes;
        // The vector needs no lock: the outcome arrives through a posted task, which run_one runs
        // on this thread.
        notifier_.show(notification(title), [&](const platform::NotificationOutcome& o) { outcomes.push_back(o); });
        // The count is raised here, so the number used in the title is `total - 1` from now on.
        ASSERT_TRUE(wait_shown(++total)) << c.event;
        // The documented toast as the system's document writes it back: title, an empty second
        // line, the body, the sound and the buttons, page text as text.
        const std::string expected_xml =
            std::string(R"(<toast duration="short"><visual><binding template=")") +
            (kernel_major_version() < 7 ? "ToastText04" : "ToastGeneric") + R"("><text id="1">&lt;b&gt;)" + c.event +
            "&lt;/b&gt; " + std::to_string(total - 1) +
            R"(</text><text id="2"/><text id="3">x &amp; &lt;y&gt;</text></binding></visual>)"
            R"(<audio src="ms-winsoundevent:Notification.Mail"/><actions><action content="Reply" arguments="reply"/>)"
            R"(<action content="Later" arguments="later"/></actions></toast>)";
        // The marker is the title in its escaped form, as it stands in the document:
        // "&lt;b&gt;activated&lt;/b&gt; 0" for a first toast.
        const std::string marker = "&lt;b&gt;" + std::string(c.event) + "&lt;/b&gt; " + std::to_string(total - 1);
        raise(marker.c_str(), c.event, c.arguments);
        ASSERT_TRUE(posted_.run_one(30)) << c.event;
        ASSERT_EQ(outcomes.size(), 1U);
        EXPECT_EQ(outcomes[0].kind, c.kind) << c.event;
        EXPECT_EQ(outcomes[0].button_id, c.button) << c.event;
        // The thread has let go of the toast: a later click reports nothing.
        for (int i = 0; i < 300 && notifier_.waiting() != 0; ++i) Sleep(10);
        EXPECT_EQ(notifier_.waiting(), 0U);
        raise(marker.c_str(), "activated");
        EXPECT_TRUE(posted_.empty());
        // The whole record is compared, so order counts too: the handlers are added before Show,
        // which lets no early event slip by, and removed after the outcome. Reading it also clears
        // it for the next pass.
        EXPECT_EQ(record(),
                  "activate Windows.UI.Notifications.ToastNotificationManager\n"
                  "activate Windows.Data.Xml.Dom.XmlDocument\n"
                  "activate Windows.UI.Notifications.ToastNotification\n"
                  "Toast.add_Activated\nToast.add_Dismissed\nToast.add_Failed\n"
                  "Notifier.Show com.corvinelle.mail " +
                      expected_xml + "\nToast.remove_Activated\nToast.remove_Dismissed\nToast.remove_Failed\n")
            << c.event;
    }
}

TEST_F(Toasts, UnheardToastsHaveNoButtonsAndNoSubscriptions) {
    const int before = shown_count();
    // Without a callback nobody would hear a click, so the notifier is expected to leave out the
    // two buttons that the notification carries.
    notifier_.show(notification("unheard"), nullptr);
    ASSERT_TRUE(wait_shown(before + 1));
    // Read once and kept, because the three checks need the same text and a second read would find
    // it emptied.
    const std::string shown = record();
    EXPECT_EQ(shown.find("Toast.add_"), std::string::npos);
    EXPECT_EQ(shown.find("<actions>"), std::string::npos);
    EXPECT_NE(shown.find("Notifier.Show com.corvinelle.mail <toast duration=\"short\">"), std::string::npos);
}

TEST_F(Toasts, SentUnderTheSendersIdOrTheDevelopmentIdentity) {
    // Both cases set the same sender; the folder alone decides. The installed folder uses the
    // sender's id, the build folder under target\debug the development identity.
    const struct {
        const char* folder;
        std::string identity;
    } cases[] = {
        {"C:\\Program Files\\corvinelle mail", "com.corvinelle.sender"},
        {"C:\\src\\mail\\target\\debug", std::string(kDevelopmentToastIdentity)},
    };
    for (const auto& c : cases) {
        // Posted tasks are dropped here, as the toast is shown without a callback and the test
        // looks at the record alone.
        ToastNotifier notifier("com.corvinelle.mail", c.folder, [](std::function<void()>) {});
        notifier.set_sender({"corvinelle mail", "com.corvinelle.sender"});
        const int before = shown_count();
        notifier.show(notification("identity"), nullptr);
        ASSERT_TRUE(wait_shown(before + 1));
        EXPECT_NE(record().find("Notifier.Show " + c.identity + " <toast"), std::string::npos) << c.folder;
    }
}

// How a test in another process drives the stand-in: events sent to its window, the record in a file.
TEST_F(Toasts, DrivenFromAnotherProcessThroughItsWindowAndFile) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"cvn-toast-standin-record.txt";
    // Clears what an earlier run may have left, so that the text found below comes from this
    // toast.
    DeleteFileW(file.c_str());
    SetEnvironmentVariableW(L"CVN_TOAST_STANDIN_RECORD", file.c_str());
    const int before = shown_count();
    std::vector<platform::NotificationOutcome> outcomes;
    notifier_.show(notification("from afar;"), [&](const platform::NotificationOutcome& o) { outcomes.push_back(o); });
    ASSERT_TRUE(wait_shown(before + 1));
    // Unset only after the toast was shown, since showing happens later than the call to show();
    // unset at all so that toasts of later tests stay out of the file.
    SetEnvironmentVariableW(L"CVN_TOAST_STANDIN_RECORD", nullptr);
    // A message-only window is not found by a search of the top-level windows, so HWND_MESSAGE is
    // given as the parent.
    HWND standin = FindWindowExW(HWND_MESSAGE, nullptr, L"cvn-toast-standin", L"cvn-toast-standin");
    ASSERT_NE(standin, nullptr);
    // Marker, event and arguments, separated by zero bytes. They are joined as characters because
    // a single literal would end at its first zero. The size is 10 + 1 + 9 + 1 + 5 = 26 bytes,
    // with no zero at the end.
    const std::string fields = std::string("from afar;") + '\0' + "activated" + '\0' + "later";
    COPYDATASTRUCT data{1, static_cast<DWORD>(fields.size()), const_cast<char*>(fields.data())};
    // SendMessageW returns after the window has handled the message, so the local buffer stays
    // valid for as long as it is read.
    EXPECT_EQ(SendMessageW(standin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    ASSERT_TRUE(posted_.run_one(30));
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(outcomes[0].button_id, "later");

    HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(opened, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(opened);
    DeleteFileW(file.c_str());
    // Cut to the bytes really read; if the read failed, `read` is still 0 and the searches below
    // fail on an empty text.
    text.resize(read);
    EXPECT_NE(text.find("Notifier.Show com.corvinelle.mail <toast duration=\"short\">"), std::string::npos);
    EXPECT_NE(text.find("from afar;"), std::string::npos);
    // Empties the record in memory, so that the next test does not find this toast in it.
    record();
}

TEST_F(Toasts, AtMostThirtyTwoWaitAndTheOldestIsGivenUp) {
    const int before = shown_count();
    for (std::size_t i = 0; i < kMaxWaitingToasts; ++i) {
        // The semicolon ends the number, so that the marker "wait 3;" does not also match "wait
        // 31;".
        notifier_.show(notification("wait " + std::to_string(i) + ";"),
                       [this](const platform::NotificationOutcome&) { ++reported_; });
    }
    // The notifier must be full before one more is shown, or the check that the number stays at
    // the limit would prove nothing.
    ASSERT_TRUE(wait_shown(before + static_cast<int>(kMaxWaitingToasts)));
    EXPECT_EQ(notifier_.waiting(), kMaxWaitingToasts);
    notifier_.show(notification("wait 32;"), [this](const platform::NotificationOutcome&) { ++reported_; });
    ASSERT_TRUE(wait_shown(before + static_cast<int>(kMaxWaitingToasts) + 1));
    EXPECT_EQ(notifier_.waiting(), kMaxWaitingToasts);

    raise("wait 0;", "activated");  // given up: never reported
    raise("wait 32;", "activated");
    // Had the given-up toast been reported too, a second task would be queued and the check for an
    // empty queue would fail.
    ASSERT_TRUE(posted_.run_one(30));
    EXPECT_EQ(reported_, 1);
    EXPECT_TRUE(posted_.empty());

    // The rest are dismissed, so that no thread of this test outlives it.
    for (std::size_t i = 1; i < kMaxWaitingToasts; ++i) raise(("wait " + std::to_string(i) + ";").c_str(), "dismissed");
    for (std::size_t i = 1; i < kMaxWaitingToasts; ++i) ASSERT_TRUE(posted_.run_one(30));
    // One report from "wait 32;" and 31 from the dismissed toasts make 32; "wait 0;" adds none.
    EXPECT_EQ(reported_, static_cast<int>(kMaxWaitingToasts));
    std::string all;
    const auto finished = [&] {
        // Added up across calls, because each reading empties the record and the removals arrive
        // spread over time.
        all += record();
        std::size_t count = 0;
        for (std::size_t at = all.find("Toast.remove_Failed"); at != std::string::npos;
             at = all.find("Toast.remove_Failed", at + 1)) {
            ++count;
        }
        // Removing the Failed handler is the last step of letting a toast go, so it is the one
        // counted. The expected number is one above the limit, 33, since the given-up toast must
        // drop its subscriptions as well.
        return count == kMaxWaitingToasts + 1;
    };
    // Waits up to about 30 seconds for the notifier's threads to finish their removals, which may
    // come after the outcomes were posted.
    for (int i = 0; i < 3000 && !finished(); ++i) Sleep(10);
    EXPECT_TRUE(finished());
}

}  // namespace
}  // namespace cvn::backend::windows
