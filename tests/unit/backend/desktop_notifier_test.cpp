/*
 * Checks two string lookups of the notifier: which freedesktop sound name a page's sound name maps
 * to, and which service capabilities mean that a notification body is read as markup. Both match
 * case-sensitive names, and the sound lookup answers an unknown one with an empty string.
 */
#include "backend/linux/desktop_notifier.h"

#include <gtest/gtest.h>

namespace cvn::backend::linux {
namespace {

TEST(DesktopNotifierSounds, ThePageNamesByMeaning) {
    // Of the numbered names tried, Alarm10 and Call2 match, while Call1, Call11 and Alarm07 do
    // not, so simply stripping trailing digits would accept too much.
    const std::pair<const char*, const char*> cases[] = {
        {"Mail", "message-new-email"},
        {"IM", "message-new-instant"},
        {"SMS", "message-new-instant"},
        {"Reminder", "alarm-clock-elapsed"},
        {"Alarm", "alarm-clock-elapsed"},
        {"Alarm10", "alarm-clock-elapsed"},
        {"Call", "phone-incoming-call"},
        {"Call2", "phone-incoming-call"},
        {"Call11", ""},
        {"Call1", ""},
        {"Alarm07", ""},
        {"mail", ""},
        {"Default", ""},
        {"", ""},
    };
    for (const auto& [name, theme] : cases) EXPECT_EQ(freedesktop_sound_name(name), theme) << name;
}

// Page text is escaped for every service that would draw its tags.
TEST(DesktopNotifierMarkup, ServicesThatReadLinksReadTags) {
    EXPECT_TRUE(means_body_markup("body-markup"));
    EXPECT_TRUE(means_body_markup("body-hyperlinks"));
    for (const char* other : {"body", "actions", "body-images", "icon-static", "BODY-MARKUP", ""}) {
        EXPECT_FALSE(means_body_markup(other)) << other;
    }
}

}  // namespace
}  // namespace cvn::backend::linux
