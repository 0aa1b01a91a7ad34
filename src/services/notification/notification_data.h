#pragma once
// What the page sends with its notification commands, read from JSON with the types each key must
// have. A value of the wrong type fails the whole read; unknown keys are ignored. Pure: no OS calls,
// so the fuzz build takes it as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace cvn::services::notification {

inline constexpr std::string_view kScheduleKindsText = "a schedule holds exactly one of `at`, `interval` and `every`";
inline constexpr std::string_view kScheduleEveryText =
    "expected one of `year`, `month`, `twoWeeks`, `week`, `day`, `hour`, `minute`, `second`";
inline constexpr std::string_view kDateText = "expected an ISO 8601 date and time with an offset";
inline constexpr std::string_view kAbsoluteUrlText = "expected an absolute URL";
inline constexpr std::string_view kInt32Text = "expected a signed 32-bit integer";
inline constexpr std::string_view kObjectText = "expected an object";

// "missing field `<name>`"
std::string missing_field_text(std::string_view name);

struct Action {
    std::string id;
    std::string title;
};

struct ActionType {
    std::string id;
    std::vector<Action> actions;
};

// The request of `notify`. The keys that change nothing on this desktop are kept only as the page
// sent them, checked, so they can be given back with an outcome.
struct NotificationData {
    std::optional<std::int32_t> id;
    std::optional<std::string> channel_id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    base::JsonValue schedule;  // null or a checked schedule
    std::optional<std::string> large_body;
    std::optional<std::string> summary;
    std::optional<std::string> action_type_id;
    std::optional<std::string> group;
    bool group_summary = false;
    std::optional<std::string> sound;
    std::vector<std::string> inbox_lines;
    std::optional<std::string> icon;
    std::optional<std::string> large_icon;
    std::optional<std::string> icon_color;
    base::JsonArray attachments;  // checked attachments
    base::JsonObject extra;
    bool ongoing = false;
    bool auto_cancel = false;
    bool silent = false;
    std::optional<std::int64_t> when;
    bool uses_chronometer = false;
    bool chronometer_count_down = false;
};

Result<NotificationData> read_notification(const base::JsonValue& value);
// All 23 keys, absent ones as null (or their default), `id` as it was read or drawn.
base::JsonValue notification_json(const NotificationData& data);

Result<ActionType> read_action_type(const base::JsonValue& value);
Result<std::vector<ActionType>> read_action_types(const base::JsonValue& value);
// remove_active's list: objects with an integer `id`.
Result<void> check_active_list(const base::JsonValue& value);

// The `date` of an `at` schedule: "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or "±HH:MM".
bool is_offset_date_time(std::string_view text);

}  // namespace cvn::services::notification
