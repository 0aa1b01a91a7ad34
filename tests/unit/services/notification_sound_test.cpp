/*
 * Runs optional sound names through sound_for and compares both the kind and the name that come
 * back. Matching is exact and case-sensitive: an absent, empty or unlisted name gives a silent
 * sound, and a listed one comes back unchanged.
 */
#include "services/notification/notification_sound.h"

#include <gtest/gtest.h>

#include <tuple>

namespace cvn::services::notification {
namespace {

using Kind = platform::NotificationSound::Kind;

TEST(NotificationSound, ExactNamesOnly) {
    // The near misses mark the edges of the numbered names: "Alarm2" and "Alarm10" are known,
    // while "Alarm1", "Alarm11" and the zero-padded "Alarm02" fall to silent.
    const std::tuple<std::optional<std::string>, Kind, const char*> cases[] = {
        {std::nullopt, Kind::silent, ""},    {"Default", Kind::system_default, ""},
        {"default", Kind::silent, ""},       {"Mail", Kind::named, "Mail"},
        {"mail", Kind::silent, ""},          {"IM", Kind::named, "IM"},
        {"SMS", Kind::named, "SMS"},         {"Reminder", Kind::named, "Reminder"},
        {"Alarm", Kind::named, "Alarm"},     {"Alarm2", Kind::named, "Alarm2"},
        {"Alarm10", Kind::named, "Alarm10"}, {"Alarm1", Kind::silent, ""},
        {"Alarm11", Kind::silent, ""},       {"Alarm02", Kind::silent, ""},
        {"Call9", Kind::named, "Call9"},     {"Call", Kind::named, "Call"},
        {"Ding", Kind::silent, ""},          {"", Kind::silent, ""},
    };
    for (const auto& [name, kind, named] : cases) {
        const platform::NotificationSound sound = sound_for(name);
        EXPECT_EQ(sound.kind, kind) << name.value_or("(none)");
        EXPECT_EQ(sound.name, named) << name.value_or("(none)");
    }
}

}  // namespace
}  // namespace cvn::services::notification
