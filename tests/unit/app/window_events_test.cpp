// What the application does with its windows' events: each goes to the listening pages as a
// built-in event first and then to the one window-event hook, the drags over a web view included;
// a new window and its web view are announced.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "bridge/events.h"
#include "bridge/page_outbox.h"
#include "support/fake_backend.h"
#include "support/fake_desktop.h"

namespace cvn::app {
namespace {

using Journal = std::vector<std::string>;

// A page listening in some web view: what reaches it goes into the journal.
class ListeningView final : public platform::WebView {
public:
    explicit ListeningView(Journal& journal) : journal_(journal) {}
    std::string_view label() const override { return "main"; }
    std::uint64_t document() const override { return 1; }
    Result<void> evaluate_script(std::string_view script) override {
        const auto at = script.find("{event: '");
        journal_.push_back("page hears " + std::string(script.substr(at + 9, script.find('\'', at + 9) - at - 9)));
        return {};
    }

private:
    // Borrowed, so the journal has to outlive the view.
    Journal& journal_;
};

class Window final : public platform::Window {
public:
    std::string_view label() const override { return "main"; }
    Result<void> unminimize() override { return {}; }
    Result<void> show() override { return {}; }
    Result<void> hide() override { return {}; }
    Result<void> set_focus() override { return {}; }
    platform::WebView* web_view() override { return nullptr; }
    void release() override {}
};

// Keeps what window creation is handed, so the test can play the window and its web view.
class Loop final : public platform::EventLoop {
public:
    // Runs everything synchronously: once `on_ready` returns, `body` plays the events. By then
    // `create_window` must have filled in `window`, `handler` and `drag`, because the body uses
    // them unchecked.
    int run(std::function<void()> on_ready) override {
        on_ready();
        if (body) body();
        return 0;
    }
    bool request_exit(int) override { return true; }
    Result<std::unique_ptr<platform::Window>> create_window(const config::Config&, const config::WindowConfig&,
                                                            platform::WebViewSetup setup,
                                                            platform::WindowEventHandler on_event) override {
        // Of the web view setup only the drag handler is kept. Window events come in through a
        // separate handler, so the test needs both to play either source.
        drag = std::move(setup.on_drag_drop);
        handler = std::move(on_event);
        auto made = std::make_unique<Window>();
        // The plain pointer is taken before ownership moves to the caller, and is good only while
        // the caller keeps the window.
        window = made.get();
        return std::unique_ptr<platform::Window>(std::move(made));
    }

    std::function<void()> body;
    platform::DragDropHandler drag;
    platform::WindowEventHandler handler;
    Window* window = nullptr;
};

TEST(WindowEvents, ReachThePagesBeforeTheHookAndDragsTakeTheSameWay) {
    // Declared first and so destroyed last: the hook and the view both hold references to it.
    Journal journal;
    testing::FakeTrayFacility tray(journal);
    testing::FakeBackend backend(&tray);
    auto loop_owner = std::make_unique<Loop>();
    // Taken before the owner is moved into the application. Moving the pointer leaves the loop
    // where it is, so the reference stays good as long as the application keeps it.
    Loop& loop = *loop_owner;
    Application app(backend, testing::test_config(), std::move(loop_owner), {}, {},
                    [&journal](Application&, platform::Window& window, platform::WindowEvent& event) {
                        journal.push_back("hook " + std::string(window.label()) + " " +
                                          std::to_string(static_cast<int>(event.kind())));
                        // Only the close request is vetoed, and the veto is stored in the event
                        // itself, where the body can read it after the handler returns.
                        if (event.kind() == platform::WindowEventKind::close_requested) event.prevent_close();
                    });
    auto events = std::make_shared<bridge::EventSystem>();
    auto view = std::make_shared<ListeningView>(journal);
    // The outbox runs each task at once instead of queuing it, so a script reaches the view before
    // the sending call goes on. The order in the journal is therefore the order of dispatch.
    const bridge::PageHandle page(view, "https://x.example", 1, true,
                                  std::make_shared<bridge::PageOutbox>([](std::function<void()> task) { task(); }));
    // The move event is left out on purpose, to show that the hook does not depend on a listener.
    // The listeners must be in place before `run`, or the two creation events would find nobody.
    for (const char* name : {"cvn://close-requested", "cvn://resize", "cvn://drag-drop", "cvn://window-created",
                             "cvn://webview-created"}) {
        ASSERT_TRUE(events->listeners().add(name, {}, {page, "main", "main"}));
    }
    app.set_bridge({}, {}, events);

    loop.body = [&] {
        // No hook line appears here: creation is announced to the pages alone.
        EXPECT_EQ(journal, (Journal{"page hears cvn://window-created", "page hears cvn://webview-created"}));
        // Emptied so that the comparison after `run` covers just the four events played below.
        journal.clear();
        platform::WindowEvent close(platform::WindowEventKind::close_requested);
        loop.handler(*loop.window, close);
        EXPECT_TRUE(close.close_prevented()) << "the hook's veto travels back";
        platform::WindowEvent resize(platform::WindowEventKind::resized, platform::PhysicalSize{10, 20});
        loop.handler(*loop.window, resize);
        platform::WindowEvent moved(platform::WindowEventKind::moved, platform::PhysicalPosition{1, 2});
        loop.handler(*loop.window, moved);  // no page listens: the hook still hears it
        // Goes in through the web view's handler, not the window's, yet must come out as a page
        // event and a hook call like the others.
        loop.drag(platform::DragDropEvent{platform::DragDropKind::drop, {"/tmp/a"}, 3, 4});
    };
    app.run();
    const std::string close = std::to_string(static_cast<int>(platform::WindowEventKind::close_requested));
    const std::string resized = std::to_string(static_cast<int>(platform::WindowEventKind::resized));
    const std::string moved = std::to_string(static_cast<int>(platform::WindowEventKind::moved));
    const std::string drag = std::to_string(static_cast<int>(platform::WindowEventKind::drag_drop));
    // Four events give seven entries: a page line and then a hook line for each, except the move,
    // which has a hook line alone.
    EXPECT_EQ(journal, (Journal{"page hears cvn://close-requested", "hook main " + close, "page hears cvn://resize",
                                "hook main " + resized, "hook main " + moved, "page hears cvn://drag-drop",
                                "hook main " + drag}));
}

}  // namespace
}  // namespace cvn::app
