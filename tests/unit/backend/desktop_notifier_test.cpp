/*
 * Checks the two translations made for a desktop notification: the page's sound name into a
 * freedesktop theme name, and the body text into what the notification service will display.
 */
#include "backend/linux/desktop_notifier.h"

#include <gtest/gtest.h>

namespace cvn::backend::linux {
namespace {

TEST(DesktopNotifierSounds, ThePageNamesByMeaning) {
    // Names match exactly, case included. The numbered forms run from 2 to 10 without a leading
    // zero, so "Call1", "Call11" and "Alarm07" give an empty name, as "Default" does.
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

// Page text is escaped only for a service that reads tags, and only as much as element text needs.
TEST(DesktopNotifierMarkup, OnlyAServiceThatReadsMarkupGetsEntities) {
    EXPECT_TRUE(means_body_markup("body-markup"));
    for (const char* other : {"body-hyperlinks", "body", "actions", "body-images", "icon-static", "BODY-MARKUP", ""}) {
        EXPECT_FALSE(means_body_markup(other)) << other;
    }
    // The ampersand of an existing "&amp;" is escaped again, so the reader sees the text as the
    // page wrote it. Quotes stay, since element text allows them.
    const std::string body = "You've got <b>\"mail\"</b> & more &amp;";
    EXPECT_EQ(body_text_for(body, true), "You've got &lt;b&gt;\"mail\"&lt;/b&gt; &amp; more &amp;amp;");
    EXPECT_EQ(body_text_for(body, false), body);
    EXPECT_EQ(body_text_for("", true), "");
}

}  // namespace
}  // namespace cvn::backend::linux
