/*
 * Reads the JSON that describes notifications and their action types into plain structs, and
 * writes a notification back out as JSON. Each reader first wraps a value in `Fields`, which
 * proves it is an object, then decodes its members one by one and stops at the first failure.
 * Failures come back as values, and the enclosing levels put their own key or index in front. Some
 * parts, such as the schedule and the attachments, are checked for shape but kept as the JSON they
 * arrived in. Members that no reader asks for are ignored.
 */
#include "services/notification/notification_data.h"

#include <array>
#include <cmath>

#include "base/url.h"
#include "bridge/command_args.h"

namespace cvn::services::notification {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

// A failure inside a nested value names where it is: "attachments.0.url: ...".
std::unexpected<Error> at(std::string_view where, const Error& error) {
    // Nested calls stack their prefixes, the outermost added last. A bad URL in the second
    // attachment leaves `check_attachment` as "url: ..." and `check_list` as "attachments.1: url:
    // ...".
    return fail(std::string(where) + ": " + error.message);
}

// Reads the members of one object of the request, key by key.
class Fields {
public:
    // The only way to get a `Fields`, since the constructor is private; that is why the lookups
    // below need no object check of their own.
    static Result<Fields> of(const JsonValue& value) {
        if (!value.is_object()) return fail("invalid type: " + kind_of(value) + ", " + std::string(kObjectText));
        return Fields(value);
    }

    template <class T>
    Result<void> required(std::string_view key, T& out) const {
        const JsonValue* value = object_->find(key);
        // No key prefix here, because the text already names the missing field.
        if (value == nullptr) return fail(missing_field_text(key));
        if (auto ok = bridge::decode_arg(*value, out); !ok) return at(key, ok.error());
        return {};
    }

    // Absent keeps `out` as it is; null is a wrong type.
    template <class T>
    Result<void> with_default(std::string_view key, T& out) const {
        const JsonValue* value = object_->find(key);
        if (value == nullptr) return {};
        // The default is whatever the caller left in `out`; `read_notification` passes members of
        // a fresh `NotificationData`, so the struct's own initial values stand.
        if (auto ok = bridge::decode_arg(*value, out); !ok) return at(key, ok.error());
        return {};
    }

    // Absent and null both give nothing.
    template <class T>
    Result<void> nullable(std::string_view key, std::optional<T>& out) const {
        const JsonValue* value = object_->find(key);
        if (value == nullptr || value->is_null()) return {};
        // Decoded into a temporary first, so a failed decode leaves `out` untouched.
        T decoded{};
        if (auto ok = bridge::decode_arg(*value, decoded); !ok) return at(key, ok.error());
        out = std::move(decoded);
        return {};
    }

    const JsonValue* find(std::string_view key) const { return object_->find(key); }

    static std::string kind_of(const JsonValue& value) {
        switch (value.kind()) {
            case JsonValue::Kind::null:
                return "null";
            case JsonValue::Kind::boolean:
                return "a boolean";
            case JsonValue::Kind::number:
                return "a number";
            case JsonValue::Kind::string:
                return "a string";
            case JsonValue::Kind::array:
                return "an array";
            case JsonValue::Kind::object:
                return "an object";
        }
        // Reached only by a kind outside the cases above; leaving out a `default` lets the
        // compiler warn when a new kind has no case.
        return "a value";
    }

private:
    explicit Fields(const JsonValue& value) : object_(&value) {}
    // Borrowed, not owned: the JSON value must outlive this object and any pointer got from
    // `find`.
    const JsonValue* object_;
};

// Returns from the enclosing function with the error unchanged, so it fits calls whose errors need
// no further prefix at that point. The do/while makes it one statement, which lets it stand as the
// unbraced body of a loop in `read_action`.
#define CVN_TRY(expression)                                                     \
    do {                                                                        \
        if (auto ok_ = (expression); !ok_) return std::unexpected(ok_.error()); \
    } while (false)

// Decodes into 64 bits first so that a number just out of range gets its own message: 2147483648
// decodes into `wide`, exceeds INT32_MAX and is reported with its text, while 2147483647 passes.
Result<std::int32_t> int32_of(const JsonValue& value) {
    std::int64_t wide = 0;
    if (auto ok = bridge::decode_arg(value, wide); !ok) return std::unexpected(ok.error());
    if (wide < INT32_MIN || wide > INT32_MAX) {
        return fail("invalid value: " + value.as_number().text + ", " + std::string(kInt32Text));
    }
    return static_cast<std::int32_t>(wide);
}

// Runs `check` on each item up to the first failure and keeps nothing; an empty array passes.
// `check` is a plain function pointer, so a lambda given here must not capture.
Result<void> check_list(const JsonValue& value, std::string_view key, Result<void> (*check)(const JsonValue&)) {
    if (!value.is_array())
        return fail(std::string(key) + ": invalid type: " + Fields::kind_of(value) + ", expected an array");
    const JsonArray& items = value.as_array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto ok = check(items[i]); !ok) return at(std::string(key) + "." + std::to_string(i), ok.error());
    }
    return {};
}

// The decoded strings serve only the check and are dropped; `read_notification` stores the
// original array instead.
Result<void> check_attachment(const JsonValue& value) {
    auto fields = Fields::of(value);
    if (!fields) return std::unexpected(fields.error());
    std::string id, url;
    CVN_TRY(fields->required("id", id));
    CVN_TRY(fields->required("url", url));
    if (!base::Url::parse(url)) return fail("url: " + std::string(kAbsoluteUrlText));
    return {};
}

// Checks the type alone and throws the number away; an absent or null member passes.
Result<void> check_optional_integer(const Fields& fields, std::string_view key) {
    std::optional<std::int64_t> number;
    return fields.nullable(key, number);
}

Result<void> check_schedule(const JsonValue& value) {
    auto fields = Fields::of(value);
    if (!fields) return std::unexpected(fields.error());
    const JsonValue* at_value = fields->find("at");
    const JsonValue* interval = fields->find("interval");
    const JsonValue* every = fields->find("every");
    // Each comparison counts as 0 or 1, so the sum is the number of keys present and must be
    // exactly one. `find` also returns a pointer for a member that is null, so {"at": {...},
    // "every": null} counts as two and is refused.
    if ((at_value != nullptr) + (interval != nullptr) + (every != nullptr) != 1)
        return fail(std::string(kScheduleKindsText));
    // Takes the value of each boolean member below; the value is never read, only its type
    // matters.
    bool flag = false;
    if (at_value != nullptr) {
        auto inner = Fields::of(*at_value);
        if (!inner) return at("at", inner.error());
        std::string date;
        if (auto ok = inner->required("date", date); !ok) return at("at", ok.error());
        if (!is_offset_date_time(date)) return fail("at.date: " + std::string(kDateText));
        if (auto ok = inner->with_default("repeating", flag); !ok) return at("at", ok.error());
        if (auto ok = inner->with_default("allowWhileIdle", flag); !ok) return at("at", ok.error());
        return {};
    }
    if (interval != nullptr) {
        auto inner = Fields::of(*interval);
        if (!inner) return at("interval", inner.error());
        // The key occurs twice on purpose: the outer "interval" picks the kind of schedule and the
        // inner one holds the units, as in {"interval": {"interval": {"hour": 9, "minute": 30}}}.
        const JsonValue* fields_of_interval = inner->find("interval");
        if (fields_of_interval == nullptr) return at("interval", Error{missing_field_text("interval")});
        auto units = Fields::of(*fields_of_interval);
        if (!units) return at("interval.interval", units.error());
        // Every unit is optional, so an empty object of units passes.
        for (std::string_view unit : {"year", "month", "day", "weekday", "hour", "minute", "second"}) {
            if (auto ok = check_optional_integer(*units, unit); !ok) return at("interval.interval", ok.error());
        }
        if (auto ok = inner->with_default("allowWhileIdle", flag); !ok) return at("interval", ok.error());
        return {};
    }
    // Exactly one key was present and the other two branches have returned, so `every` cannot be
    // null here.
    auto inner = Fields::of(*every);
    if (!inner) return at("every", inner.error());
    std::string kind;
    if (auto ok = inner->required("interval", kind); !ok) return at("every", ok.error());
    static constexpr std::array kKinds = {"year", "month", "twoWeeks", "week", "day", "hour", "minute", "second"};
    bool known = false;
    // The elements are C strings; looping over them as `string_view` compares the characters
    // rather than the pointers. The match is exact, case included.
    for (std::string_view word : kKinds) known = known || word == kind;
    if (!known)
        return fail("every.interval: unknown variant " + base::to_json(JsonValue(kind)) + ", " +
                    std::string(kScheduleEveryText));
    // Only the type is checked; the zero is a starting value for the decoder, not a default that
    // is kept.
    std::int64_t count = 0;
    if (auto ok = inner->with_default("count", count); !ok) return at("every", ok.error());
    if (auto ok = inner->with_default("allowWhileIdle", flag); !ok) return at("every", ok.error());
    return {};
}

// Only the id and title end up in the `Action`. The other members are decoded into throwaway
// variables, so a wrong type in one of them still refuses the action.
Result<Action> read_action(const JsonValue& value) {
    auto fields = Fields::of(value);
    if (!fields) return std::unexpected(fields.error());
    Action action;
    CVN_TRY(fields->required("id", action.id));
    CVN_TRY(fields->required("title", action.title));
    bool flag = false;
    for (std::string_view key : {"requiresAuthentication", "foreground", "destructive", "input"}) {
        CVN_TRY(fields->with_default(key, flag));
    }
    std::optional<std::string> text;
    for (std::string_view key : {"inputButtonTitle", "inputPlaceholder"}) CVN_TRY(fields->nullable(key, text));
    return action;
}

// Gives -1 when either character is missing or not a digit; callers rely on that falling below the
// lower bound of their range checks.
int two_digits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

JsonValue text_or_null(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(nullptr); }

// Integers written as integers: a double's own form would give a time in milliseconds as 1.7e+12.
JsonValue integer(std::int64_t value) {
    // The text carries the exact integer, while the double beside it may be rounded for values
    // beyond 2^53.
    return JsonValue(base::JsonNumber{std::to_string(value), static_cast<double>(value)});
}

}  // namespace

std::string missing_field_text(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

// Works by fixed columns: "2024-05-01T10:00:00" fills positions 0 to 18, and the least that can
// follow is a one-letter "Z", hence the minimum of 20. That minimum also keeps the fixed indexes
// below inside the text.
bool is_offset_date_time(std::string_view text) {
    // The year: four digits, as Date.prototype.toJSON writes the years 0 to 9999.
    if (text.size() < 20) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':') {
        return false;
    }
    const int month = two_digits(text, 5), day = two_digits(text, 8);
    const int hour = two_digits(text, 11), minute = two_digits(text, 14), second = two_digits(text, 17);
    // The day is held to 31 whatever the month, and second 60 is let through as a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return false;
    }
    // Position 19 is the first after the seconds: an optional fraction of one or more digits, then
    // the offset, which is mandatory.
    std::size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        const std::size_t first = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == first) return false;
    }
    if (i == text.size()) return false;
    if (text[i] == 'Z' || text[i] == 'z') return i + 1 == text.size();
    if (text[i] != '+' && text[i] != '-') return false;
    // A numeric offset is exactly six characters and must end the text: in
    // "2024-05-01T10:00:00+05:30" `i` is 19 and the size 25. The size is compared first so that
    // `text[i + 3]` exists when it is read.
    if (text.size() != i + 6 || text[i + 3] != ':') return false;
    const int offset_hours = two_digits(text, i + 1), offset_minutes = two_digits(text, i + 4);
    return offset_hours >= 0 && offset_hours <= 23 && offset_minutes >= 0 && offset_minutes <= 59;
}

// Every member is optional, so an empty object gives a default `NotificationData`. The result is
// returned only when all members have passed; with several bad members, the one read first here is
// reported.
Result<NotificationData> read_notification(const JsonValue& value) {
    auto fields = Fields::of(value);
    if (!fields) return std::unexpected(fields.error());
    NotificationData data;
    // Read by hand rather than through `Fields`, because the value needs the 32-bit range check of
    // `int32_of`.
    if (const JsonValue* id = fields->find("id")) {
        auto read = int32_of(*id);
        if (!read) return at("id", read.error());
        data.id = *read;
    }
    CVN_TRY(fields->nullable("channelId", data.channel_id));
    CVN_TRY(fields->nullable("title", data.title));
    CVN_TRY(fields->nullable("body", data.body));
    // Null counts as absent here, before `check_schedule`, which would refuse it as not being an
    // object.
    if (const JsonValue* schedule = fields->find("schedule"); schedule != nullptr && !schedule->is_null()) {
        if (auto ok = check_schedule(*schedule); !ok) return at("schedule", ok.error());
        data.schedule = *schedule;
    }
    CVN_TRY(fields->nullable("largeBody", data.large_body));
    CVN_TRY(fields->nullable("summary", data.summary));
    CVN_TRY(fields->nullable("actionTypeId", data.action_type_id));
    CVN_TRY(fields->nullable("group", data.group));
    CVN_TRY(fields->with_default("groupSummary", data.group_summary));
    CVN_TRY(fields->nullable("sound", data.sound));
    CVN_TRY(fields->with_default("inboxLines", data.inbox_lines));
    CVN_TRY(fields->nullable("icon", data.icon));
    CVN_TRY(fields->nullable("largeIcon", data.large_icon));
    CVN_TRY(fields->nullable("iconColor", data.icon_color));
    if (const JsonValue* attachments = fields->find("attachments")) {
        // Has to come before `as_array`: it establishes that the value is an array. The key is
        // passed in because `check_list` builds the prefix itself.
        CVN_TRY(check_list(*attachments, "attachments", check_attachment));
        data.attachments = attachments->as_array();
    }
    // Free-form data: only the outer object is required, and its contents are kept unchecked.
    if (const JsonValue* extra = fields->find("extra")) {
        if (!extra->is_object())
            return fail("extra: invalid type: " + Fields::kind_of(*extra) + ", " + std::string(kObjectText));
        data.extra = extra->as_object();
    }
    CVN_TRY(fields->with_default("ongoing", data.ongoing));
    CVN_TRY(fields->with_default("autoCancel", data.auto_cancel));
    CVN_TRY(fields->with_default("silent", data.silent));
    CVN_TRY(fields->nullable("when", data.when));
    CVN_TRY(fields->with_default("usesChronometer", data.uses_chronometer));
    CVN_TRY(fields->with_default("chronometerCountDown", data.chronometer_count_down));
    return data;
}

// Writes every key each time; an optional value that is not set becomes null instead of being left
// out.
JsonValue notification_json(const NotificationData& data) {
    return JsonValue(JsonObject{
        {"id", data.id ? integer(*data.id) : JsonValue(nullptr)},
        {"channelId", text_or_null(data.channel_id)},
        {"title", text_or_null(data.title)},
        {"body", text_or_null(data.body)},
        {"schedule", data.schedule},
        {"largeBody", text_or_null(data.large_body)},
        {"summary", text_or_null(data.summary)},
        {"actionTypeId", text_or_null(data.action_type_id)},
        {"group", text_or_null(data.group)},
        {"groupSummary", JsonValue(data.group_summary)},
        {"sound", text_or_null(data.sound)},
        {"inboxLines", JsonValue([&] {
             JsonArray lines;
             for (const std::string& line : data.inbox_lines) lines.emplace_back(line);
             return lines;
         }())},
        {"icon", text_or_null(data.icon)},
        {"largeIcon", text_or_null(data.large_icon)},
        {"iconColor", text_or_null(data.icon_color)},
        {"attachments", JsonValue(data.attachments)},
        {"extra", JsonValue(data.extra)},
        {"ongoing", JsonValue(data.ongoing)},
        {"autoCancel", JsonValue(data.auto_cancel)},
        {"silent", JsonValue(data.silent)},
        {"when", data.when ? integer(*data.when) : JsonValue(nullptr)},
        {"usesChronometer", JsonValue(data.uses_chronometer)},
        {"chronometerCountDown", JsonValue(data.chronometer_count_down)},
    });
}

// Only "id" is required. Without "actions" the list stays empty, but a null there is refused as
// not being an array.
Result<ActionType> read_action_type(const JsonValue& value) {
    auto fields = Fields::of(value);
    if (!fields) return std::unexpected(fields.error());
    ActionType type;
    CVN_TRY(fields->required("id", type.id));
    if (const JsonValue* actions = fields->find("actions")) {
        if (!actions->is_array()) {
            return fail("actions: invalid type: " + Fields::kind_of(*actions) + ", expected an array");
        }
        const JsonArray& items = actions->as_array();
        // Loops here instead of calling `check_list`, because the decoded actions are kept and not
        // just checked.
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto action = read_action(items[i]);
            if (!action) return at("actions." + std::to_string(i), action.error());
            type.actions.push_back(std::move(*action));
        }
    }
    // This and `flag` below only receive values for the type check; nothing of them reaches
    // `type`.
    std::optional<std::string> placeholder;
    CVN_TRY(fields->nullable("hiddenPreviewsBodyPlaceholder", placeholder));
    bool flag = false;
    for (std::string_view key :
         {"customDismissAction", "allowInCarPlay", "hiddenPreviewsShowTitle", "hiddenPreviewsShowSubtitle"}) {
        CVN_TRY(fields->with_default(key, flag));
    }
    return type;
}

// All or nothing: one bad entry refuses the whole list. The prefix is the bare index, so a missing
// title in the second action of the first type reads "0: actions.1: missing field `title`".
Result<std::vector<ActionType>> read_action_types(const JsonValue& value) {
    if (!value.is_array()) return fail("invalid type: " + Fields::kind_of(value) + ", expected an array");
    std::vector<ActionType> types;
    const JsonArray& items = value.as_array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto type = read_action_type(items[i]);
        if (!type) return at(std::to_string(i), type.error());
        types.push_back(std::move(*type));
    }
    return types;
}

// Checks that each item is an object whose "id" fits 32 bits, and hands nothing back but success
// or the error. Other members are not looked at, and repeated ids pass.
Result<void> check_active_list(const JsonValue& value) {
    return check_list(value, "notifications", [](const JsonValue& item) -> Result<void> {
        auto fields = Fields::of(item);
        if (!fields) return std::unexpected(fields.error());
        const JsonValue* id = fields->find("id");
        if (id == nullptr) return fail(missing_field_text("id"));
        if (auto read = int32_of(*id); !read) return at("id", read.error());
        return {};
    });
}

#undef CVN_TRY

}  // namespace cvn::services::notification
