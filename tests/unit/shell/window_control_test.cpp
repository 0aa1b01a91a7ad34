// reveal_main_window and the close hook, on platform doubles.

#include <gtest/gtest.h>

#include "shell/window_control.h"
#include "support/fake_desktop.h"

namespace cvn::shell {
namespace {

using testing::FakeDesktop;
using testing::Journal;

TEST(RevealMainWindow, AlwaysUnminimisesShowsAndFocusesInThatOrderWhateverFails) {
    // No failure as the baseline, then each operation failing alone, then all three at once. A
    // sequence that stopped at its first error would lose entries in every set that fails
    // "unminimize" or "show".
    const std::set<std::string> failures[] = {
        {}, {"unminimize"}, {"show"}, {"set_focus"}, {"unminimize", "show", "set_focus"}};
    for (const auto& failing : failures) {
        FakeDesktop desktop;
        desktop.failing = failing;
        std::size_t mark = 0;
        desktop.run([&](app::Application& app) {
            mark = desktop.journal.size();
            reveal_main_window(app);
            EXPECT_EQ(desktop.since(mark), (Journal{"unminimize main", "show main", "set_focus main"}))
                << "failing: " << failing.size();
        });
    }
}

TEST(RevealMainWindow, DoesNothingWithoutAWindowLabelledMain) {
    config::Config config = testing::test_config();
    // The window is still created, but under a label that differs in case, so the lookup of "main"
    // finds nothing.
    config.windows[0].label = "Main";  // exact label only
    FakeDesktop desktop(std::move(config));
    desktop.run([&](app::Application& app) {
        const std::size_t mark = desktop.journal.size();
        reveal_main_window(app);
        EXPECT_TRUE(desktop.since(mark).empty());
    });

    // Here run() is never called, so the application has no windows at all and the reveal has to
    // cope with that.
    FakeDesktop before_ready;  // the window is only created once the loop is ready
    reveal_main_window(before_ready.app());
    EXPECT_TRUE(before_ready.journal.empty());
}

// The tray icon the program would have, in a tray that shows it or not as `desktop.tray.shown` says.
void add_tray_icon(FakeDesktop& desktop) {
    // Goes past setup_tray and hands the icon straight to the application, which owns it from then
    // on. The icon holds a reference to `shown`, so a later change of that flag is seen by the
    // icon already added.
    desktop.app().add_tray_icon(std::make_unique<testing::FakeTrayIcon>("1-1", desktop.journal, desktop.tray.shown));
}

TEST(WindowEventHook, CloseRequestHidesAndVetoesEvenWhenHidingFails) {
    for (bool hide_fails : {false, true}) {
        FakeDesktop desktop;
        add_tray_icon(desktop);
        // FakeWindow records an operation before failing it, so the same journal is expected in
        // both rounds.
        if (hide_fails) desktop.failing = {"hide"};
        desktop.run([&](app::Application& app) {
            const std::size_t mark = desktop.journal.size();
            platform::WindowEvent event(platform::WindowEventKind::close_requested);
            // The hook is called directly, because FakeDesktop gives its application an empty one
            // and its loop drops the window event handler.
            on_window_event(app, *app.window("main"), event);
            // The veto may not depend on the result of hiding, or a failed hide would let the
            // close go through and destroy the window.
            EXPECT_TRUE(event.close_prevented());
            EXPECT_EQ(desktop.since(mark), (Journal{"hide main"}));
        });
    }
}

// Without a tray that shows the icon a hidden window could not be found again: closing ends the
// program with 0 instead, and hides again as soon as a tray shows the icon.
TEST(WindowEventHook, CloseRequestEndsTheProgramWhileNoTrayShowsItsIcon) {
    // Dereferences the window without a check, so it may only be called inside run(), once "main"
    // exists.
    const auto close = [](app::Application& app) {
        platform::WindowEvent event(platform::WindowEventKind::close_requested);
        on_window_event(app, *app.window("main"), event);
        EXPECT_TRUE(event.close_prevented()) << "the exit clean-up releases the window, not the toolkit";
    };
    // First case: the application has no icon at all. The second, below, has an icon that the tray
    // does not show; both must lead to an exit and no "hide main".
    FakeDesktop no_icon;
    no_icon.run([&](app::Application& app) {
        const std::size_t mark = no_icon.journal.size();
        close(app);
        EXPECT_EQ(no_icon.since(mark), (Journal{"request_exit 0"}));
    });

    FakeDesktop desktop;
    add_tray_icon(desktop);
    desktop.tray.shown = false;
    desktop.run([&](app::Application& app) {
        std::size_t mark = desktop.journal.size();
        close(app);
        EXPECT_EQ(desktop.since(mark), (Journal{"request_exit 0"}));
        // The same icon now reports itself as shown, so the hook must ask again at each close
        // instead of keeping an earlier answer. The fake loop only notes the exit code, which is
        // why the body can go on after the first request.
        desktop.tray.shown = true;  // a tray came up
        mark = desktop.journal.size();
        close(app);
        EXPECT_EQ(desktop.since(mark), (Journal{"hide main"}));
    });
}

TEST(WindowEventHook, QuitRequestEndsTheProgramWithATrayOrWithout) {
    // Unlike a close request, quitting ignores the tray: even with an icon shown, the journal must
    // hold the exit request and no "hide main".
    for (bool tray : {false, true}) {
        FakeDesktop desktop;
        if (tray) add_tray_icon(desktop);
        desktop.run([&](app::Application& app) {
            const std::size_t mark = desktop.journal.size();
            platform::WindowEvent event(platform::WindowEventKind::quit_requested);
            on_window_event(app, *app.window("main"), event);
            EXPECT_EQ(desktop.since(mark), (Journal{"request_exit 0"})) << tray;
        });
    }
}

TEST(WindowEventHook, IgnoresEveryOtherEvent) {
    using enum platform::WindowEventKind;
    // No tray icon is added, so an event mistaken for a close would write "request_exit 0" and set
    // the veto. Both are checked.
    FakeDesktop desktop;
    desktop.run([&](app::Application& app) {
        const std::size_t mark = desktop.journal.size();
        for (auto kind : {resized, moved, destroyed, focus_changed, scale_factor_changed, theme_changed, drag_drop}) {
            platform::WindowEvent event(kind);
            on_window_event(app, *app.window("main"), event);
            EXPECT_FALSE(event.close_prevented()) << static_cast<int>(kind);
        }
        EXPECT_TRUE(desktop.since(mark).empty());
    });
}

}  // namespace
}  // namespace cvn::shell
