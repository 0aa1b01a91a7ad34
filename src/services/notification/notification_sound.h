#pragma once
// The sound a notification asks for, by the page's name for it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/notifier.h"

namespace cvn::services::notification {

// The page's sound names, exact and case-sensitive: absent or unknown is silent, "Default" the
// desktop's own sound, "IM", "Mail", "Reminder", "SMS", "Alarm", "Alarm2" … "Alarm10", "Call",
// "Call2" … "Call10" a named one.
platform::NotificationSound sound_for(const std::optional<std::string>& name);
bool is_looping_sound(std::string_view name);

}  // namespace cvn::services::notification
