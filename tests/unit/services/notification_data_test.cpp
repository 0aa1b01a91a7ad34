/*
 * Checks how notification requests, action types and lists of active notifications are read from
 * JSON, and how a notification is written back. Most cases parse a JSON text, hand it to a reader
 * and compare either the written result or the error message as exact text. The messages name the
 * place of the fault from the outside in, so a change to their wording or to the order of the
 * written keys shows up here. Dates are also checked directly, apart from the schedules that hold
 * them.
 */
#include "services/notification/notification_data.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::services::notification {
namespace {

// The parse result is used without a check, so each text given here must be well-formed JSON; only
// its content may be wrong for the readers.
base::JsonValue json(std::string_view text) { return *base::parse_json(text); }

// Gives the error message, or "read" on success, so that one text comparison serves accepted and
// refused options alike.
std::string error_of(std::string_view options) {
    auto read = read_notification(json(options));
    return read ? "read" : read.error().message;
}

// Every key with a value of its type comes back as it was sent.
TEST(NotificationData, EveryKeyIsReadAndGivenBackWithTheOthersAtTheirDefaults) {
    // The keys stand in the order in which they are written back and without spaces, because the
    // round trip is compared as text. A new key has to be added here at its place in that order,
    // and to the defaults below as well.
    const std::string full = R"({"id":-7,"channelId":"c","title":"T","body":"B",)"
                             R"("schedule":{"every":{"interval":"twoWeeks","count":2,"allowWhileIdle":true}},)"
                             R"("largeBody":"L","summary":"S","actionTypeId":"a","group":"g","groupSummary":true,)"
                             R"("sound":"Mail","inboxLines":["x","y"],"icon":"i","largeIcon":"li","iconColor":"#fff",)"
                             R"("attachments":[{"id":"p","url":"https://h/x.png"}],"extra":{"k":[1]},"ongoing":true,)"
                             R"("autoCancel":true,"silent":true,"when":1700000000000,"usesChronometer":true,)"
                             R"("chronometerCountDown":true})";
    auto read = read_notification(json(full));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(base::to_json(notification_json(*read)), full);

    // An unknown key is skipped and does not come back. Of the absent keys, flags become false,
    // lists and "extra" become empty, and the rest are written as null. That includes "id",
    // although a request that holds "id":null is refused.
    auto empty = read_notification(json(R"({"unknown":{"ignored":true}})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(base::to_json(notification_json(*empty)),
              R"({"id":null,"channelId":null,"title":null,"body":null,"schedule":null,"largeBody":null,)"
              R"("summary":null,"actionTypeId":null,"group":null,"groupSummary":false,"sound":null,"inboxLines":[],)"
              R"("icon":null,"largeIcon":null,"iconColor":null,"attachments":[],"extra":{},"ongoing":false,)"
              R"("autoCancel":false,"silent":false,"when":null,"usesChronometer":false,"chronometerCountDown":false})");
    // Null stands for absent wherever a key may hold null.
    auto nulls = read_notification(json(R"({"title":null,"schedule":null,"when":null,"sound":null})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->title.has_value());
}

// One bad value refuses the whole request, with no fallback to a default. Null counts as a wrong
// type for "id" and for the flag "groupSummary", unlike for the keys that may hold it. Numbers are
// not rounded or wrapped: 1.5 is no integer, and 2147483648 is one more than a signed 32-bit
// integer can hold.
TEST(NotificationData, AValueOfTheWrongTypeFailsTheWholeRequest) {
    // A message starts with the key, and elements of a list are counted from zero, as in
    // "attachments.0"; a bad line in "inboxLines" is reported without its index. A schedule with
    // no kind and one with two kinds get the same message, since exactly one is required.
    const std::pair<const char*, const char*> cases[] = {
        {R"("text")", "invalid type: a string, expected an object"},
        {R"({"id":"1"})", "id: invalid type: string \"1\", expected an integer"},
        {R"({"id":1.5})", "id: invalid type: number `1.5`, expected an integer"},
        {R"({"id":2147483648})", "id: invalid value: 2147483648, expected a signed 32-bit integer"},
        {R"({"id":null})", "id: invalid type: null, expected an integer"},
        {R"({"title":1})", "title: invalid type: number `1`, expected a string"},
        {R"({"body":false})", "body: invalid type: boolean `false`, expected a string"},
        {R"({"channelId":{}})", "channelId: invalid type: an object, expected a string"},
        {R"({"groupSummary":null})", "groupSummary: invalid type: null, expected a boolean"},
        {R"({"silent":"no"})", "silent: invalid type: string \"no\", expected a boolean"},
        {R"({"inboxLines":["a",2]})", "inboxLines: invalid type: number `2`, expected a string"},
        {R"({"inboxLines":"a"})", "inboxLines: invalid type: string \"a\", expected a sequence of strings"},
        {R"({"extra":[]})", "extra: invalid type: an array, expected an object"},
        {R"({"when":"soon"})", "when: invalid type: string \"soon\", expected an integer"},
        {R"({"attachments":{}})", "attachments: invalid type: an object, expected an array"},
        {R"({"attachments":[{"id":"a","url":"x.png"}]})", "attachments.0: url: expected an absolute URL"},
        {R"({"attachments":[{"url":"https://h/"}]})", "attachments.0: missing field `id`"},
        {R"({"sound":["Mail"]})", "sound: invalid type: an array, expected a string"},
        {R"({"schedule":{}})", "schedule: a schedule holds exactly one of `at`, `interval` and `every`"},
        {R"({"schedule":{"at":{"date":"2026-12-18T23:00:00.000Z"},"every":{"interval":"day"}}})",
         "schedule: a schedule holds exactly one of `at`, `interval` and `every`"},
        {R"({"schedule":{"at":{}}})", "schedule: at: missing field `date`"},
        {R"({"schedule":{"at":{"date":"2026-12-18 23:00"}}})",
         "schedule: at.date: expected an ISO 8601 date and time with an offset"},
        {R"({"schedule":{"at":{"date":"2026-12-18T23:00:00Z","repeating":1}}})",
         "schedule: at: repeating: invalid type: number `1`, expected a boolean"},
        {R"({"schedule":{"every":{"interval":"fortnight"}}})",
         "schedule: every.interval: unknown variant \"fortnight\", expected one of `year`, `month`, `twoWeeks`, "
         "`week`, `day`, `hour`, `minute`, `second`"},
        {R"({"schedule":{"interval":{"interval":{"hour":"1"}}}})",
         "schedule: interval.interval: hour: invalid type: string \"1\", expected an integer"},
        {R"({"schedule":{"interval":{}}})", "schedule: interval: missing field `interval`"},
        {R"({"schedule":"tomorrow"})", "schedule: invalid type: a string, expected an object"},
    };
    for (const auto& [options, expected] : cases) EXPECT_EQ(error_of(options), expected) << options;
    // The smallest changes that must still be accepted: "repeating", "count" and "allowWhileIdle"
    // may each be left out, an offset may stand in place of Z, and a null "weekday" counts as
    // absent.
    for (const char* schedule : {R"({"at":{"date":"2026-12-18T23:00:00.000Z","repeating":false}})",
                                 R"({"at":{"date":"2026-12-18T23:00:00+01:00"}})",
                                 R"({"interval":{"interval":{"hour":1,"weekday":null},"allowWhileIdle":true}})",
                                 R"({"every":{"interval":"second","count":1}})"}) {
        EXPECT_EQ(error_of(std::string(R"({"schedule":)") + schedule + "}"), "read") << schedule;
    }
}

// The fraction of a second is optional and may have one digit or three, and a lower-case "t" is
// accepted.
TEST(NotificationData, DatesOfAtSchedules) {
    for (const char* good : {"2026-12-18T23:00:00Z", "2026-12-18T23:00:00.123Z", "2026-12-18t23:00:00-05:30",
                             "0001-01-01T00:00:00.1+00:00"}) {
        EXPECT_TRUE(is_offset_date_time(good)) << good;
    }
    // Each text breaks one rule: no offset, month 13, hour 24, a dot without digits, an offset
    // without its colon, a trailing space, a two-digit year, offset minutes of 60, and no text at
    // all. Ranges are checked as well as the shape, and the whole text has to match.
    for (const char* bad :
         {"2026-12-18T23:00:00", "2026-13-18T23:00:00Z", "2026-12-18T24:00:00Z", "2026-12-18T23:00:00.Z",
          "2026-12-18T23:00:00+0100", "2026-12-18T23:00:00Z ", "26-12-18T23:00:00Z", "2026-12-18T23:00:00+01:60", ""}) {
        EXPECT_FALSE(is_offset_date_time(bad)) << bad;
    }
}

// Only "id" is needed for an action type; without "actions" it gets an empty list. An action needs
// both "id" and "title", and a null "inputPlaceholder" is accepted.
TEST(NotificationData, ActionTypesAndTheirActions) {
    auto types = read_action_types(json(R"([{"id":"msg","actions":[{"id":"r","title":"Reply","input":true,)"
                                        R"("inputPlaceholder":null}],"customDismissAction":true},{"id":"none"}])"));
    ASSERT_TRUE(types) << types.error().message;
    ASSERT_EQ(types->size(), 2u);
    EXPECT_EQ((*types)[0].actions.size(), 1u);
    EXPECT_EQ((*types)[0].actions[0].title, "Reply");
    EXPECT_TRUE((*types)[1].actions.empty());

    // Two positions can appear in one message: in "0: actions.0:" the first counts the action
    // types and the second the actions inside that type.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"actions":[]}])", "0: missing field `id`"},
        {R"([{"id":"a","actions":[{"id":"x"}]}])", "0: actions.0: missing field `title`"},
        {R"([{"id":"a","actions":[{"title":"X"}]}])", "0: actions.0: missing field `id`"},
        {R"([{"id":"a","actions":[{"id":"x","title":"X","destructive":"yes"}]}])",
         "0: actions.0: destructive: invalid type: string \"yes\", expected a boolean"},
        {R"([{"id":"a","hiddenPreviewsBodyPlaceholder":3}])",
         "0: hiddenPreviewsBodyPlaceholder: invalid type: number `3`, expected a string"},
        {R"([{"id":7}])", "0: id: invalid type: number `7`, expected a string"},
        {R"({"id":"a"})", "invalid type: an object, expected an array"},
    };
    for (const auto& [value, expected] : cases) {
        auto read = read_action_types(json(value));
        // The message is taken only when reading failed; an unexpected success yields "read",
        // which matches none of the expected texts.
        EXPECT_EQ(read ? "read" : read.error().message, expected) << value;
    }
}

// Only "id" is checked, so a title neither helps nor harms, and negative numbers are valid. An
// entry without an "id" fails the list, and the message gives its position after "notifications".
TEST(NotificationData, ActiveListsHoldObjectsWithIntegerIds) {
    EXPECT_TRUE(check_active_list(json(R"([{"id":1,"title":"ignored"},{"id":-2}])")));
    EXPECT_EQ(check_active_list(json(R"([{"id":"1"}])")).error().message,
              "notifications.0: id: invalid type: string \"1\", expected an integer");
    EXPECT_EQ(check_active_list(json(R"([{}])")).error().message, "notifications.0: missing field `id`");
}

}  // namespace
}  // namespace cvn::services::notification
