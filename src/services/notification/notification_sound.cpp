/*
 * Turns the page's sound name into the kind the notifier takes, trying the default first, then the
 * plain names, then the two numbered families.
 */
#include "services/notification/notification_sound.h"

#include <array>

namespace cvn::services::notification {
namespace {

constexpr std::array kPlainSounds = {"IM", "Mail", "Reminder", "SMS"};

// Accepts the bare stem or the stem followed by 2 to 9 or 10, so "Alarm" and "Alarm10" pass while
// "Alarm1", "Alarm02" and "Alarm11" do not.
bool numbered(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem)) return false;
    const std::string_view rest = name.substr(stem.size());
    if (rest.empty()) return true;
    if (rest == "10") return true;
    return rest.size() == 1 && rest[0] >= '2' && rest[0] <= '9';
}

}  // namespace

bool is_looping_sound(std::string_view name) { return numbered(name, "Alarm") || numbered(name, "Call"); }

platform::NotificationSound sound_for(const std::optional<std::string>& name) {
    using Kind = platform::NotificationSound::Kind;
    if (!name) return {Kind::silent, ""};
    if (*name == "Default") return {Kind::system_default, ""};
    for (std::string_view plain : kPlainSounds) {
        if (*name == plain) return {Kind::named, *name};
    }
    if (is_looping_sound(*name)) return {Kind::named, *name};
    return {Kind::silent, ""};
}

}  // namespace cvn::services::notification
