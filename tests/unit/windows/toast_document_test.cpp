/*
 * Pins how a ToastContent becomes a notification, as the XML string from toast_document and as the
 * element tree from toast_tree, and which identity toast_identity picks for a folder. The string
 * has to carry its own escaping while the tree holds raw text, so markup in a title is expected to
 * come out differently from the two. Expected strings are compared whole, so element order,
 * attribute order and empty elements all count.
 */
#include "backend/windows/toast_document.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

TEST(ToastDocument, TextsAudioAndButtons) {
    constexpr const char* kOpen = R"(<toast duration="short"><visual><binding template="ToastGeneric">)";
    // The base the other cases copy, so each changes only what it tests. Empty lines still get a
    // text element, which keeps the ids at 1 to 3, and a missing sound is written out as silent
    // audio.
    ToastContent title_only{.title = "Hi",
                            .second_line = "",
                            .body = "",
                            .sound = std::nullopt,
                            .buttons = {},
                            .identity = "com.corvinelle.mail"};
    EXPECT_EQ(toast_document(title_only, 10), std::string(kOpen) +
                                                  R"(<text id="1">Hi</text><text id="2"></text><text id="3"></text>)"
                                                  R"(</binding></visual><audio silent="true"/></toast>)");
    ToastContent with_body = title_only;
    with_body.body = "Body";
    // "Default" leaves the audio element out altogether, unlike nullopt, which asks for silence.
    with_body.sound = "Default";
    EXPECT_EQ(toast_document(with_body, 10), std::string(kOpen) +
                                                 R"(<text id="1">Hi</text><text id="2"></text><text id="3">Body</text>)"
                                                 R"(</binding></visual></toast>)");
    ToastContent buttons = title_only;
    buttons.sound = "Call3";
    // Each pair is the argument, then the label: "reply" ends up in arguments and "Reply" in
    // content.
    buttons.buttons = {{"reply", "Reply"}, {"a\"b", "<Archive & go>"}};
    // Passing 6 instead of 10 selects the ToastText04 template; the three text lines stay the
    // same.
    EXPECT_EQ(toast_document(buttons, 6),
              R"(<toast duration="short"><visual><binding template="ToastText04">)"
              R"(<text id="1">Hi</text><text id="2"></text><text id="3"></text></binding></visual>)"
              R"(<audio src="ms-winsoundevent:Notification.Looping.Call3"/><actions>)"
              R"(<action content="Reply" arguments="reply"/>)"
              R"(<action content="&lt;Archive &amp; go&gt;" arguments="a&quot;b"/></actions></toast>)");
    ToastContent hostile = title_only;
    // Each special character is escaped exactly once: the ampersand of an entity just written must
    // not be escaped again.
    hostile.title = R"(<b>&"x'</b>)";
    hostile.sound = "Mail";
    EXPECT_EQ(toast_document(hostile, 10), std::string(kOpen) +
                                               R"(<text id="1">&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;</text>)"
                                               R"(<text id="2"></text><text id="3"></text></binding></visual>)"
                                               R"(<audio src="ms-winsoundevent:Notification.Mail"/></toast>)");
}

TEST(ToastIdentity, DevelopmentBuildFoldersOnly) {
    // The folder must end in target\debug or target\release, in lower case and with backslashes. A
    // longer name such as xtarget, a trailing backslash or an empty folder falls back to the given
    // identity.
    const std::pair<const char*, bool> cases[] = {
        {R"(C:\src\app\target\debug)", true},           {R"(C:\src\app\target\release)", true},
        {R"(C:\src\app\target\Debug)", false},          {R"(C:\src\app\target\debug\)", false},
        {R"(C:\src\app\xtarget\debug)", false},         {"C:/src/app/target/debug", false},
        {R"(C:\Program Files\corvinelle mail)", false}, {"", false},
    };
    for (const auto& [folder, development] : cases) {
        EXPECT_EQ(toast_identity(folder, "com.corvinelle.mail"),
                  development ? std::string(kDevelopmentToastIdentity) : "com.corvinelle.mail")
            << folder;
    }
}

}  // namespace
}  // namespace cvn::backend::windows

namespace cvn::backend::windows {
namespace {

// The system's XML document is handed page text as element text and attribute values, unescaped:
// what the page wrote is what the person reads.
TEST(ToastTree, PageTextStaysTextAndButtonsFollowTheAudio) {
    ToastContent content{.title = R"(<b>&amp;</b>)",
                         .second_line = "",
                         .body = "x]]><y/>",
                         .sound = "Mail",
                         .buttons = {{"a&b", "<c>"}},
                         .identity = "com.corvinelle.mail"};
    const ToastElement toast = toast_tree(content, 10);
    ASSERT_EQ(toast.children.size(), 3U);
    const ToastElement& binding = toast.children[0].children.at(0);
    EXPECT_EQ(binding.children.at(0).text, R"(<b>&amp;</b>)");
    // An optional without a value would not equal "", so the empty line must be there as empty
    // text.
    EXPECT_EQ(binding.children.at(1).text, "");
    EXPECT_EQ(binding.children.at(2).text, "x]]><y/>");
    EXPECT_EQ(toast.children[1].name, "audio");
    EXPECT_EQ(toast.children[2].children.at(0),
              (ToastElement{"action", {{"content", "<c>"}, {"arguments", "a&b"}}, std::nullopt, {}}));
}

}  // namespace
}  // namespace cvn::backend::windows
