#pragma once
// The backend as the core's tests see it: deterministic where the core reads it, recording where
// a test wants to know what was asked.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace cvn::testing {

class FakeBackend final : public platform::Backend {
public:
    explicit FakeBackend(platform::TrayFacility* tray = nullptr) : tray_(tray) {}

    // Tests make their loops themselves.
    Result<std::unique_ptr<platform::EventLoop>> create_event_loop() override { return fail("no event loop in tests"); }
    void post_to_main(std::function<void()> task) override;
    void post_to_main_later(std::function<void()> task) override { later.push_back(std::move(task)); }
    void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        after.push_back({delay, std::move(task)});
    }
    Result<void> run_on_thread(std::string_view name, std::size_t stack_size,
                               const std::function<void()>& work) override;
    std::string current_thread_name() override { return "main"; }
    Result<void> fill_random(std::span<std::uint8_t> out) override;
    std::string process_id() override { return "4242"; }
    platform::PathSyntax path_syntax() override { return paths; }
    platform::WebEngineFacts web_engine() override { return engine; }
    int large_icon_metric() override { return metric; }
    // A plain image of the size asked for; the sizes of the stored images are kept.
    Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> images, int size) override;
    void show_fatal_error(std::string_view) override {}
    platform::TrayFacility& tray() override { return *tray_; }
    std::unique_ptr<platform::SingleInstanceSystem> single_instance() override { return nullptr; }
    platform::Notifier& notifier() override { return notifier_; }
    platform::Launcher& launcher() override { return launcher_; }
    platform::FileManager& file_manager() override { return file_manager_; }

    // What was shown, with the handler of each, for a test to answer.
    struct ShownNotification {
        platform::DesktopNotification notification;
        platform::NotificationOutcomeHandler on_outcome;
    };
    std::vector<ShownNotification>& shown_notifications() { return notifier_.shown; }

    // What was handed to the default handlers and the file manager, each with its answer still to
    // give (or given at once, when the test set one).
    struct Launch {
        std::string uri;
        platform::LaunchDone done;
    };
    struct ShowItems {
        std::vector<std::string> uris;
        std::function<void(platform::ShowItemsOutcome)> done;
    };
    std::vector<Launch>& launches() { return launcher_.launches; }
    std::vector<ShowItems>& shown_items() { return file_manager_.shown; }
    // Answers given at once when set; otherwise the test answers through the recorded `done`.
    std::optional<Result<void>> launch_answer;
    std::optional<platform::ShowItemsOutcome> show_items_answer;

    // When set, what post_to_main is given waits, from any thread, until the test runs it on its own
    // thread with `run_main_tasks`, as a real main loop would take it in its own time.
    bool hold_main_tasks = false;
    // Waits up to ten seconds for a held task, then runs every held one in order: how many ran.
    std::size_t run_main_tasks();

    int metric = 0;
    platform::WebEngineFacts engine;
    // POSIX paths unless a test writes them the Windows way ({"\\", ";"}).
    platform::PathSyntax paths{"/", ":"};
    std::vector<std::function<void()>> later;  // what post_to_main_later was given, not run
    struct Delayed {
        std::chrono::milliseconds delay;
        std::function<void()> task;
    };
    std::vector<Delayed> after;  // what post_to_main_after was given, not run
    std::optional<int> decoded_size;
    std::vector<int> stored_sizes;

private:
    struct RecordingNotifier final : platform::Notifier {
        void show(platform::DesktopNotification notification,
                  platform::NotificationOutcomeHandler on_outcome) override {
            shown.push_back({std::move(notification), std::move(on_outcome)});
        }
        std::vector<ShownNotification> shown;
    };

    struct RecordingLauncher final : platform::Launcher {
        explicit RecordingLauncher(FakeBackend& backend) : owner(backend) {}
        void open_default(std::string uri, platform::LaunchDone done) override;
        FakeBackend& owner;
        std::vector<Launch> launches;
    };
    struct RecordingFileManager final : platform::FileManager {
        explicit RecordingFileManager(FakeBackend& backend) : owner(backend) {}
        void show_items(std::vector<std::string> uris, std::function<void(platform::ShowItemsOutcome)> done) override;
        FakeBackend& owner;
        std::vector<ShowItems> shown;
    };

    std::mutex main_mutex_;
    std::condition_variable main_posted_;
    std::deque<std::function<void()>> main_tasks_;
    platform::TrayFacility* tray_;
    RecordingNotifier notifier_;
    RecordingLauncher launcher_{*this};
    RecordingFileManager file_manager_{*this};
};

}  // namespace cvn::testing
