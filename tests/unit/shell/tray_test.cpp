// The tray setup step and the tray and menu handlers, on platform doubles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/fatal.h"
#include "platform/tray_icon.h"
#include "shell/tray.h"
#include "support/fake_desktop.h"

namespace cvn::shell {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;
using testing::FakeDesktop;
using testing::Journal;

// The entries FakeWindow writes for one complete reveal. Tests compare whole journals with it, so
// a missing, extra or reordered operation fails them.
const Journal kReveal = {"unminimize main", "show main", "set_focus main"};
// FakeWebView writes "evaluate", the label and the script text, so this pins the exact script the
// page is sent as well as its target window.
const std::string kCompose = "evaluate main window.dispatchEvent(new Event('cvn:compose'))";

// A desktop whose setup step is the tray's, against the fake facility.
struct TrayDesktop : FakeDesktop {
    // The lambda is only stored here and runs inside run(), so a desktop that was merely
    // constructed has no icon yet.
    explicit TrayDesktop(config::Config config = testing::test_config())
        : FakeDesktop(std::move(config), [](app::Application& app) { return setup_tray(app); }) {}

    // Valid only after a successful creation, because the optional is dereferenced unchecked. The
    // fake facility keeps the description, handlers included, so it can still be read after the
    // icon itself is destroyed.
    const platform::TrayIconDescription& icon() const { return *tray.created; }
};

TEST(TraySetup, DescribesTheIconAndKeepsItForTheLifeOfTheApplication) {
    TrayDesktop desktop;
    desktop.run([&](app::Application& app) {
        const auto& icon = desktop.icon();
        // The process id, a hyphen and a counter (no regular expression: GoogleTest's own on
        // Windows has no character classes).
        const std::string prefix = desktop.backend.process_id() + "-";
        ASSERT_TRUE(icon.id.starts_with(prefix)) << icon.id;
        // With the fake process id, an id such as "4242-1" leaves "1" here.
        const std::string counter = icon.id.substr(prefix.size());
        // The empty check is needed because find_first_not_of also returns npos for an empty
        // string, which would let a bare "4242-" pass.
        EXPECT_TRUE(!counter.empty() && counter.find_first_not_of("0123456789") == std::string::npos) << icon.id;
        EXPECT_EQ(icon.icon.pixels, app.config().default_window_icon->pixels);
        EXPECT_EQ(icon.icon.width, 32);
        EXPECT_EQ(icon.tooltip, "corvinelle mail");
        // Guards the indexing below. A failed ASSERT leaves only this lambda, so the run still
        // goes on to its clean-up.
        ASSERT_EQ(icon.menu.items.size(), 3u);
        const std::pair<std::string, std::string> items[] = {
            {"open", "Open corvinelle mail"}, {"compose", "Compose"}, {"quit", "Quit"}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(icon.menu.items[i].id, items[i].first);
            EXPECT_EQ(icon.menu.items[i].label, items[i].second);
            EXPECT_TRUE(icon.menu.items[i].enabled);
        }
        EXPECT_FALSE(icon.menu_on_left_click);
        // FakeTrayIcon writes this entry from its destructor, so its absence shows that the
        // application still owns the icon while the body runs.
        EXPECT_THAT(desktop.journal, ::testing::Not(::testing::Contains(::testing::StartsWith("tray removed"))));
    });
    // Removed by the exit clean-up, after the windows are released.
    EXPECT_THAT(desktop.journal, ::testing::ElementsAre("create tray " + desktop.icon().id, "release main",
                                                        "tray removed " + desktop.icon().id));
}

TEST(TraySetup, IdentifiersCountUpFromOneWithinTheProcess) {
    // Takes the digits after the hyphen: "4242-7" gives 7.
    auto number = [](const std::string& id) { return std::stoul(id.substr(id.find('-') + 1)); };
    TrayDesktop first, second;
    first.run();
    second.run();
    // Only a lower bound, since the counter is shared by the whole process and earlier tests may
    // already have taken numbers. The next line then checks the step: if the first desktop got 5,
    // the second must get 6.
    EXPECT_GE(number(first.icon().id), 1u);
    EXPECT_EQ(number(second.icon().id), number(first.icon().id) + 1);
}

TEST(TraySetup, FailuresEndTheStepWithTheirErrorAndLeaveNoIcon) {
    config::Config no_icon = testing::test_config();
    no_icon.default_window_icon.reset();
    TrayDesktop missing(std::move(no_icon));
    // The step is called directly instead of through run(), where a failed setup ends the program,
    // as the death test below shows. This way the returned error can be inspected.
    auto result = setup_tray(missing.app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kMissingIconMessage);
    EXPECT_TRUE(missing.journal.empty());  // the icon was never asked for

    TrayDesktop refused;
    // The fake records the request and then returns this error before storing a description, which
    // is why `created` must still be empty afterwards.
    refused.tray.failure = Error("no tray here");
    result = setup_tray(refused.app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "no tray here");
    EXPECT_FALSE(refused.tray.created);
}

TEST(TraySetupDeathTest, MissingIconStopsTheProgramWithTheSetupHookText) {
    config::Config no_icon = testing::test_config();
    no_icon.default_window_icon.reset();
    // The statement runs in a child process because the failed setup step ends it. The parent then
    // matches the child's error output against the text, which joins the application's prefix to
    // the tray's own message.
    EXPECT_DEATH(
        {
            TrayDesktop desktop(std::move(no_icon));
            desktop.run();
        },
        "Failed to setup app: error encountered during setup hook: " + std::string(kMissingIconMessage));
}

TEST(TrayHandler, OnlyAReleasedLeftButtonReveals) {
    struct Case {
        TrayEventKind kind;
        MouseButton button;
        ButtonState state;
        bool reveals;
    };
    using enum TrayEventKind;
    // Every button and state of a plain click is listed, so a handler that checks only the button
    // or only the state fails. The remaining rows carry the left button, mostly released, so that
    // the event kind alone must rule them out.
    const Case cases[] = {
        {click, MouseButton::left, ButtonState::up, true},
        {click, MouseButton::left, ButtonState::down, false},
        {click, MouseButton::right, ButtonState::up, false},
        {click, MouseButton::right, ButtonState::down, false},
        {click, MouseButton::middle, ButtonState::up, false},
        {click, MouseButton::middle, ButtonState::down, false},
        {double_click, MouseButton::left, ButtonState::up, false},
        {double_click, MouseButton::left, ButtonState::down, false},
        {enter, MouseButton::left, ButtonState::up, false},
        {move, MouseButton::left, ButtonState::up, false},
        {leave, MouseButton::left, ButtonState::up, false},
    };
    TrayDesktop desktop;
    desktop.run([&](app::Application&) {
        for (const Case& c : cases) {
            // The journal already holds the icon's creation and the earlier cases, so each case
            // compares only what was written after this mark.
            const std::size_t mark = desktop.journal.size();
            desktop.icon().on_tray_event(TrayEvent{c.kind, c.button, c.state, 10, 20});
            EXPECT_EQ(desktop.since(mark), c.reveals ? kReveal : Journal{})
                << static_cast<int>(c.kind) << " " << static_cast<int>(c.button) << " " << static_cast<int>(c.state);
        }
    });
}

TEST(MenuHandler, ActsOnTheExactItemIdsOnly) {
    struct Case {
        std::string id;
        Journal expected;
    };
    // The expected order is the three window operations first and the script last, four entries in
    // all.
    Journal compose = kReveal;
    compose.push_back(kCompose);
    // The near misses rule out matching that ignores case, trims spaces or uses the label. The
    // explicit length 5 keeps the trailing NUL in the string, so a comparison that stops at the
    // first NUL would wrongly take it for "quit".
    const Case cases[] = {
        {"open", kReveal},
        {"compose", compose},
        {"quit", {"request_exit 0"}},
        {"Open", {}},
        {"QUIT", {}},
        {" open", {}},
        {"compose ", {}},
        {"", {}},
        {std::string("quit\0", 5), {}},
        {"Open corvinelle mail", {}},
    };
    // Each id gets a fresh desktop, so an exit requested by one case cannot affect the next.
    for (const Case& c : cases) {
        TrayDesktop desktop;
        desktop.run([&](app::Application&) {
            const std::size_t mark = desktop.journal.size();
            desktop.icon().on_menu_event(platform::TrayMenuEvent{c.id});
            EXPECT_EQ(desktop.since(mark), c.expected) << "id '" << c.id << "'";
        });
    }
}

TEST(MenuHandler, ComposeStillRevealsWhenThePageCannotTakeTheEvent) {
    // Two ways for the page to miss the event: with a view the script is attempted and fails, and
    // without one there is nothing to run it in. All three window operations fail as well, and
    // none of this may cut the sequence short.
    for (bool no_view : {false, true}) {
        TrayDesktop desktop;
        desktop.script_fails = !no_view;
        desktop.has_view = !no_view;
        desktop.failing = {"unminimize", "show", "set_focus"};
        desktop.run([&](app::Application&) {
            const std::size_t mark = desktop.journal.size();
            desktop.icon().on_menu_event(platform::TrayMenuEvent{"compose"});
            Journal expected = kReveal;
            // The fake view records a script before failing it, so the attempt appears in the
            // journal. With no view, nothing is written after the reveal.
            if (!no_view) expected.push_back(kCompose);
            EXPECT_EQ(desktop.since(mark), expected);
        });
    }
}

TEST(MenuHandler, QuitEndsTheProcessWithZeroWhenTheLoopCannotBeAsked) {
    // With exit_deliverable off, the loop's request_exit returns false, so the handler has to end
    // the process itself. If it returned instead, the child would reach std::exit(3) and the
    // expected code 0 would not match.
    EXPECT_EXIT(
        {
            TrayDesktop desktop;
            desktop.exit_deliverable = false;
            desktop.run([&](app::Application&) { desktop.icon().on_menu_event(platform::TrayMenuEvent{"quit"}); });
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cvn::shell
