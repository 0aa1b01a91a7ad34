/*
 * Drives the notification service through its bridge commands and checks both what reaches the
 * desktop and what is reported back to the page. A test sends JSON with call, looks at the
 * recorded notifications, plays the user's reaction with answer, and reads the resulting scripts
 * with sent. Reports travel as posted tasks, so they show up only once sent has run them. The
 * fixture also holds the clock and the page's document number, which tests change to refill the
 * rate limit or to imitate a reload.
 */
#include "services/notification/notification_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_desktop.h"
#include "support/recording_page.h"

namespace cvn::services {
namespace {

using platform::NotificationOutcome;
using testing::FakeDesktop;

// The service on a fake desktop, called as the bridge calls it, from one recorded page.
class NotificationServiceTest : public ::testing::Test {
protected:
    // Starts as a failure with empty text, so a command that has not resolved by the time its run
    // returns cannot pass for a success.
    struct Answer {
        bool ok = false;
        std::string json;
    };

    void SetUp() override {
        ASSERT_TRUE(service_.initialise(desktop_.app()));
        // Time stands still unless a test moves `now_`, which makes the rate limit exact to the
        // millisecond.
        service_.set_clock([this] { return now_; });
    }

    Answer call(std::string_view command, std::string_view payload) { return call_from(view_, command, payload); }
    Answer call_from(const std::shared_ptr<testing::RecordingWebView>& view, std::string_view command,
                     std::string_view payload) {
        Answer answer;
        bridge::Invocation invocation;
        // The payload must be valid JSON, since the parse result is used without a check.
        invocation.request.payload = *base::parse_json(payload);
        invocation.plugin = "notification";
        invocation.command = command;
        // The handle is made for the view's document at the time of the call, so a test that
        // changes the document number afterwards leaves earlier registrations tied to the old one.
        invocation.page = bridge::PageHandle(view, "https://localhost:8443", view->document(), true, tasks_.outbox());
        const bridge::Command* found = service_.plugin()->find(command);
        if (found == nullptr) return {false, "not found"};
        // The resolver writes to the local `answer` by reference, so a command has to resolve
        // before run returns.
        found->run(std::move(invocation), bridge::Resolver([&](bridge::InvokeResponse r) {
                       answer.ok = r.ok;
                       answer.json = base::to_json(std::get<base::JsonValue>(r.value));
                   }));
        return answer;
    }
    // Channel 5 is sent as the handler `__CHANNEL__:5`. A failed assertion here leaves only this
    // helper; the calling test goes on.
    void listen(std::uint32_t channel, std::string_view event = "actionPerformed") {
        const Answer answer =
            call("register_listener", R"({"event":")" + std::string(event) + R"(","handler":"__CHANNEL__:)" +
                                          std::to_string(channel) + "\"}");
        ASSERT_EQ(answer.json, "null");
    }
    std::vector<testing::FakeBackend::ShownNotification>& shown() { return desktop_.backend.shown_notifications(); }
    // The scripts the page got since the last look.
    std::vector<std::string> sent() {
        // The posted reports must run first, or the scripts they evaluate would be missed. The
        // exchange then empties the list, so the next look finds only newer scripts.
        tasks_.run();
        return std::exchange(view_->scripts, {});
    }
    // The index counts notifications that reached the desktop, not notify calls: one held back by
    // the rate limit takes no index. An index out of range throws.
    void answer(std::size_t index, NotificationOutcome::Kind kind, std::string button = {}) {
        shown().at(index).on_outcome(NotificationOutcome{kind, std::move(button), ""});
    }

    // Declared before the service that is initialised with its app, so it is destroyed after it.
    FakeDesktop desktop_;
    base::TokenBucket::Clock::time_point now_{std::chrono::hours(1)};
    NotificationService service_;
    std::shared_ptr<testing::RecordingWebView> view_ = std::make_shared<testing::RecordingWebView>();
    testing::PostedTasks tasks_;
};

TEST_F(NotificationServiceTest, PermissionAndTheCommandsThatChangeNothing) {
    EXPECT_EQ(call("request_permission", "{}").json, R"("granted")");
    EXPECT_EQ(call("is_permission_granted", "null").json, "true");
    EXPECT_EQ(call("remove_active", "{}").json, "null");
    EXPECT_EQ(call("remove_active", R"({"notifications":[{"id":3,"tag":"x"}]})").json, "null");
    // The arguments are still parsed although the command changes nothing. The message names the
    // element and the field, and its inner quotes are escaped because the answer is itself a JSON
    // string.
    EXPECT_EQ(call("remove_active", R"({"notifications":[{"id":"3"}]})").json,
              R"("invalid args `notifications` for command `remove_active`: notifications.0: id: invalid type: )"
              R"(string \"3\", expected an integer")");
}

TEST_F(NotificationServiceTest, ARequestOfTheWrongShapeShowsNothing) {
    // A missing `options` key has its own message; a present but malformed one is reported with
    // the path to the fault. The schedule fails for holding both `at` and `every`.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", R"("command notify missing required key options")"},
        {R"({"options":{"title":5}})",
         R"("invalid args `options` for command `notify`: title: invalid type: number `5`, expected a string")"},
        {R"({"options":{"schedule":{"at":{"date":"now"},"every":{"interval":"day"}}}})",
         R"("invalid args `options` for command `notify`: schedule: a schedule holds exactly one of `at`, `interval` and `every`")"},
    };
    for (const auto& [payload, error] : cases) {
        const Answer answer = call("notify", payload);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, error);
    }
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(call("register_action_types", R"({"types":[{"actions":[]}]})").json,
              R"("invalid args `types` for command `register_action_types`: 0: missing field `id`")");
    // The handler lacks the `__CHANNEL__:` prefix. The expected text is joined from two pieces:
    // `substr(1)` drops the opening quote of the serialised message, whose closing quote ends the
    // whole.
    EXPECT_EQ(call("register_listener", R"({"event":"actionPerformed","handler":"7"})").json,
              R"("invalid args `handler` for command `register_listener`: )" +
                  base::to_json(base::JsonValue(std::string(bridge::kInvalidChannelText))).substr(1));
    EXPECT_EQ(call("remove_listener", R"({"event":"actionPerformed"})").json,
              R"("command remove_listener missing required key channelId")");
}

TEST_F(NotificationServiceTest, WhatIsShownWithoutAndWithAListener) {
    // One list defines `msg` twice, and the later definition replaces the earlier, so `old` must
    // not turn up as a button below.
    call("register_action_types",
         R"({"types":[{"id":"msg","actions":[{"id":"old","title":"Old"}]},)"
         R"({"id":"msg","actions":[{"id":"reply","title":"Reply"},{"id":"tap","title":"T"}]}]})");
    EXPECT_EQ(call("notify", R"({"options":{"actionTypeId":"msg","body":"b","sound":"Mail"}})").json, "null");
    listen(9, "notification");  // another event: nobody listens to actionPerformed yet
    // An empty title is treated like a missing one: both fall back to the application's name.
    EXPECT_EQ(call("notify", R"({"options":{"title":"","actionTypeId":"msg"}})").json, "null");
    listen(5);
    call("notify", R"({"options":{"title":"T","actionTypeId":"msg","sound":"Default"}})");
    // An unknown action type is no error; the notification is shown without buttons.
    call("notify", R"({"options":{"title":"U","actionTypeId":"unknown"}})");
    // Stops the test before the indexing below if a notification is missing.
    ASSERT_EQ(shown().size(), 4u);
    const auto& first = shown()[0].notification;
    EXPECT_EQ(first.body, "b");
    EXPECT_EQ(first.title, "corvinelle mail");
    EXPECT_EQ(first.sound.kind, platform::NotificationSound::Kind::named);
    EXPECT_TRUE(first.buttons.empty());
    EXPECT_EQ(shown()[1].notification.title, "corvinelle mail");
    EXPECT_TRUE(shown()[1].notification.buttons.empty());
    const auto& heard = shown()[2].notification;
    ASSERT_EQ(heard.buttons.size(), 2u);  // the second definition of "msg"
    EXPECT_EQ(heard.buttons[0].id, "reply");
    EXPECT_EQ(heard.buttons[0].caption, "Reply");
    // `Default` selects the system's sound, while another name such as `Mail` is passed on as a
    // named one.
    EXPECT_EQ(heard.sound.kind, platform::NotificationSound::Kind::system_default);
    EXPECT_TRUE(shown()[3].notification.buttons.empty());
}

TEST_F(NotificationServiceTest, OnlyTheFirstAnswerOfAListenedNotificationIsReportedToEveryListener) {
    listen(5);
    listen(5);  // the same channel twice: each report twice, in one index sequence
    listen(8, "notification");
    call("register_action_types", R"({"types":[{"id":"msg","actions":[{"id":"reply","title":"Reply"}]}]})");
    call("notify", R"({"options":{"title":"A","actionTypeId":"msg"}})");
    // This request brings its own id, which must come back in the report; the one before has none
    // and gets a drawn id.
    call("notify", R"({"options":{"id":42,"title":"B","actionTypeId":"msg"}})");
    call("notify", R"({"options":{"title":"C"}})");
    // Discards scripts from the setup, so the counts below cover reports alone.
    sent();

    // A click on the body is reported as the action `tap`. Channel 8 listens to another event and
    // gets nothing, hence a single script.
    answer(0, NotificationOutcome::Kind::body);
    const auto scripts = sent();
    ASSERT_EQ(scripts.size(), 1u);  // the channel's two messages, evaluated together
    EXPECT_THAT(scripts[0], ::testing::HasSubstr(R"(runCallback(5, { message: {"actionId":"tap","inputValue":null,)"
                                                 R"("notification":{"id":)"));
    EXPECT_THAT(scripts[0], ::testing::HasSubstr("index: 0 })"));
    EXPECT_THAT(scripts[0], ::testing::HasSubstr("index: 1 })"));
    EXPECT_THAT(scripts[0], ::testing::HasSubstr(R"("title":"A","body":null)"));
    EXPECT_THAT(scripts[0], ::testing::Not(::testing::HasSubstr(R"("id":null)"))) << "the drawn id is filled in";

    answer(1, NotificationOutcome::Kind::button, "reply");
    const auto button = sent();
    ASSERT_EQ(button.size(), 1u);
    EXPECT_THAT(button[0], ::testing::HasSubstr(R"({"actionId":"reply","inputValue":null,"notification":{"id":42,)"));
    // The indexes run on within the channel: the first answer used 0 and 1 for its two
    // registrations, so this one uses 2 and 3.
    EXPECT_THAT(button[0], ::testing::HasSubstr("index: 3 })"));

    // A notification closed without a click is no action, so listeners hear nothing of it.
    answer(2, NotificationOutcome::Kind::closed);
    EXPECT_TRUE(sent().empty());

    // Removed on both keys: another event name or channel leaves it.
    EXPECT_EQ(call("remove_listener", R"({"event":"notification","channelId":5})").json, "null");
    EXPECT_EQ(call("remove_listener", R"({"event":"actionPerformed","channelId":6})").json, "null");
    call("notify", R"({"options":{"title":"D"}})");
    answer(3, NotificationOutcome::Kind::body);
    // Neither removal above matched both event and channel, so the listener still gets its report.
    EXPECT_EQ(sent().size(), 1u);
    // One removal takes away both registrations of channel 5, as the silence after the next click
    // shows.
    EXPECT_EQ(call("remove_listener", R"({"event":"actionPerformed","channelId":5})").json, "null");
    call("notify", R"({"options":{"title":"E"}})");
    answer(4, NotificationOutcome::Kind::body);
    EXPECT_TRUE(sent().empty());
}

TEST_F(NotificationServiceTest, ListenersOfAReplacedDocumentAreDropped) {
    listen(5);
    call("notify", R"({"options":{"title":"A"}})");
    view_->document_number = 2;  // the page reloaded
    answer(0, NotificationOutcome::Kind::body);
    EXPECT_TRUE(sent().empty());
    // The action type is registered again for the new document, so the missing buttons can only
    // come from the lack of a listener and not from an unknown type.
    call("register_action_types", R"({"types":[{"id":"msg","actions":[{"id":"reply","title":"Reply"}]}]})");
    call("notify", R"({"options":{"title":"B","actionTypeId":"msg"}})");
    EXPECT_TRUE(shown().back().notification.buttons.empty()) << "nobody listens any more";
}

TEST_F(NotificationServiceTest, AClickOnTheBodyBringsTheWindowForwardListenedOrNot) {
    desktop_.run([&](app::Application&) {
        call("notify", R"({"options":{"title":"A"}})");
        // Marked after the notification is raised, so only what its answer does to the window is
        // compared.
        const std::size_t mark = desktop_.journal.size();
        answer(0, NotificationOutcome::Kind::closed);
        EXPECT_TRUE(desktop_.since(mark).empty());
        call("notify", R"({"options":{"title":"B"}})");
        answer(1, NotificationOutcome::Kind::body);
        // The order counts: the window is restored and shown before it takes the focus. The mark
        // dates from before the second notification, so the exact match also means that raising it
        // writes nothing to the journal.
        EXPECT_EQ(desktop_.since(mark), (testing::Journal{"unminimize main", "show main", "set_focus main"}));
        EXPECT_TRUE(sent().empty());
    });
}

TEST_F(NotificationServiceTest, WhatADocumentMayMakeTheServiceKeepIsBounded) {
    const auto text = [](std::size_t size) { return std::string(size, 'x'); };
    // `{"title":"` and `"}` around the title.
    EXPECT_EQ(call("notify", R"({"options":{"title":")" + text(kMaxNotificationBytes - 12) + R"("}})").json, "null");
    // The bound covers the whole JSON text: the wrapping takes 12 bytes, so a title of the bound
    // less 12 just fits and one byte more is refused.
    EXPECT_EQ(call("notify", R"({"options":{"title":")" + text(kMaxNotificationBytes - 11) + R"("}})").json,
              R"("invalid args `options` for command `notify`: a notification is at most 65536 bytes of JSON")");
    EXPECT_EQ(shown().size(), 1U);

    // `{"id":"` and `"}` around the id.
    EXPECT_EQ(call("register_action_types", R"({"types":[{"id":")" + text(kMaxActionTypeBytes - 9) + R"("}]})").json,
              "null");
    // The first type of this list is valid, yet it must not be stored when the second is refused;
    // the count further down would otherwise be one too high.
    EXPECT_EQ(
        call("register_action_types", R"({"types":[{"id":"a"},{"id":")" + text(kMaxActionTypeBytes - 8) + R"("}]})")
            .json,
        R"("invalid args `types` for command `register_action_types`: 1: an action type is at most 16384 bytes )"
        R"(of JSON")");
    std::string types = R"({"types":[)";
    // Starting at 1 gives 63 types, `t1` to `t63`. With the long one stored above, that makes 64,
    // so adding `last` would be the 65th.
    for (std::size_t i = 1; i < kMaxActionTypesPerDocument; ++i) types += R"({"id":"t)" + std::to_string(i) + R"("},)";
    EXPECT_EQ(call("register_action_types", types + R"({"id":"last"}]})").json,
              R"("a page registers at most 64 action types")")
        << "one past the bound stores nothing";
    // Repeating `t1` replaces it and takes no new place, so the total is exactly 64. It would be
    // 65 had `a` or `last` been kept from a refused call.
    EXPECT_EQ(call("register_action_types", types + R"({"id":"t1"}]})").json, "null") << "the bound, with one replaced";
    EXPECT_EQ(call("register_action_types", R"({"types":[{"id":"one-more"}]})").json,
              R"("a page registers at most 64 action types")");

    // Only channels 0, 1 and 2 are used, so repeated registrations of one channel each count
    // towards the bound.
    for (std::size_t i = 0; i < kMaxListenersPerDocument; ++i) listen(static_cast<std::uint32_t>(i % 3));
    EXPECT_EQ(call("register_listener", R"({"event":"actionPerformed","handler":"__CHANNEL__:9"})").json,
              R"("a page registers at most 64 listeners")");

    // A reloaded document starts afresh: what the earlier one registered went with it.
    view_->document_number = 2;
    // Both bounds were reached under the old document, so a success here and on the next line
    // shows that each count began anew.
    listen(1);
    EXPECT_EQ(call("register_action_types", R"({"types":[{"id":"one-more"}]})").json, "null");
}

TEST_F(NotificationServiceTest, ABurstReachesTheDesktopUpToItsBoundThenOneASecond) {
    ::testing::internal::CaptureStderr();
    // Two calls more than the burst are made while the clock stands still. They are dropped, but
    // the page gets the same answer and cannot tell.
    for (std::size_t i = 0; i < kNotificationBurst + 2; ++i) {
        EXPECT_EQ(call("notify", R"({"options":{"title":"burst"}})").json, "null") << "answered alike, shown or not";
    }
    EXPECT_EQ(shown().size(), kNotificationBurst);
    // One millisecond short of a refill there is still nothing to spend.
    now_ += kNotificationRefill - std::chrono::milliseconds(1);
    call("notify", R"({"options":{"title":"burst"}})");
    EXPECT_EQ(shown().size(), kNotificationBurst);
    // The refill is now complete, counted from the burst: the refused call in between did not
    // start the wait again. It pays for one notification, so the second of the next two is
    // dropped.
    now_ += std::chrono::milliseconds(1);
    call("notify", R"({"options":{"title":"burst"}})");
    call("notify", R"({"options":{"title":"burst"}})");
    EXPECT_EQ(shown().size(), kNotificationBurst + 1);
    // Four notifications were dropped by now, in three separate places, yet the exact match allows
    // the message just once.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "corvinelle-mail: the page raises notifications faster than 20 at once and one a second; the others are "
              "not shown (said once)\n");
}

// The page's Notification objects hear of a click on their body and of their going away, on their
// document's channel, each by its key.
TEST_F(NotificationServiceTest, TheRaisingObjectIsToldOfAClickAndOfAClose) {
    call("register_action_types", R"({"types":[{"id":"msg","actions":[{"id":"reply","title":"Reply"}]}]})");
    listen(5);
    // The channel and the key stand beside `options`, not inside it. Three objects share channel
    // 77 and are told apart by their keys, 1 to 3.
    for (int key = 1; key <= 3; ++key) {
        call("notify", R"({"options":{"title":"N","actionTypeId":"msg"},"events":"__CHANNEL__:77","key":)" +
                           std::to_string(key) + "}");
    }
    // Raised without a channel of its own, so only the listener on channel 5 can hear of it.
    call("notify", R"({"options":{"title":"plain"}})");
    sent();
    answer(0, NotificationOutcome::Kind::body);
    auto scripts = sent();
    // The object's click and the listener's report go to different channels but arrive in one
    // script.
    ASSERT_EQ(scripts.size(), 1U);
    EXPECT_THAT(scripts[0],
                ::testing::HasSubstr(R"(runCallback(77, { message: {"event":"click","key":1}, index: 0 }))"));
    EXPECT_THAT(scripts[0], ::testing::HasSubstr(R"("actionId":"tap")")) << "actionPerformed as before";
    answer(1, NotificationOutcome::Kind::closed);
    scripts = sent();
    ASSERT_EQ(scripts.size(), 1U);
    // Closing is told to the object although listeners are not told of it. Its index is 1 because
    // channel 77 counts its own messages, and the click was 0.
    EXPECT_THAT(scripts[0],
                ::testing::HasSubstr(R"(runCallback(77, { message: {"event":"close","key":2}, index: 1 }))"));
    answer(2, NotificationOutcome::Kind::button, "reply");
    scripts = sent();
    ASSERT_EQ(scripts.size(), 1U);
    // The one script sent is the listener's report of the `reply` action.
    EXPECT_THAT(scripts[0], ::testing::Not(::testing::HasSubstr("runCallback(77"))) << "a button is no click";
    answer(3, NotificationOutcome::Kind::body);
    scripts = sent();
    ASSERT_EQ(scripts.size(), 1U);
    EXPECT_THAT(scripts[0], ::testing::Not(::testing::HasSubstr("runCallback(77")));

    // Its document gone, nothing reaches the page, a later one's listeners included.
    call("notify", R"({"options":{"title":"old"},"events":"__CHANNEL__:77","key":9})");
    view_->document_number = 2;
    // The new document does have a listener, so the silence below shows that an old notification's
    // report is not handed to whoever listens now.
    listen(6);
    answer(4, NotificationOutcome::Kind::body);
    EXPECT_TRUE(sent().empty());
}

TEST_F(NotificationServiceTest, OnlyTheNewestListenedRequestsOfADocumentAreKeptForTheirReports) {
    listen(5);
    // The loop includes the bound itself, so one request more than can be kept is made, titled
    // `N0` upwards.
    for (std::size_t i = 0; i <= kMaxAwaitedPerDocument; ++i) {
        // A full refill before each call keeps the rate limit from dropping any, so the index of a
        // shown notification matches the number in its title.
        now_ += kNotificationRefill;
        call("notify", R"({"options":{"title":"N)" + std::to_string(i) + R"("}})");
    }
    sent();
    answer(0, NotificationOutcome::Kind::body);
    EXPECT_TRUE(sent().empty()) << "the oldest, one past the bound, was forgotten";
    // `N1` is the oldest request still kept, which fixes the bound from the other side: just one
    // was forgotten.
    answer(1, NotificationOutcome::Kind::body);
    const auto scripts = sent();
    ASSERT_EQ(scripts.size(), 1U);
    EXPECT_THAT(scripts[0], ::testing::HasSubstr(R"("title":"N1")"));
}

}  // namespace
}  // namespace cvn::services
