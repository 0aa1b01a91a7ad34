#pragma once
// The backend as the core's tests see it: deterministic where the core reads it, recording where
// a test wants to know what was asked.

#include <functional>
#include <optional>
#include <vector>

#include "platform/backend.h"

namespace cvn::testing {

class FakeBackend final : public platform::Backend {
public:
    explicit FakeBackend(platform::TrayFacility* tray = nullptr) : tray_(tray) {}

    // Tests make their loops themselves.
    Result<std::unique_ptr<platform::EventLoop>> create_event_loop() override { return fail("no event loop in tests"); }
    void post_to_main(std::function<void()> task) override { task(); }
    void post_to_main_later(std::function<void()> task) override { later.push_back(std::move(task)); }
    Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work) override;
    std::string current_thread_name() override { return "main"; }
    Result<void> fill_random(std::span<std::uint8_t> out) override;
    std::string process_id() override { return "4242"; }
    platform::PathSyntax path_syntax() override { return {"/", ":"}; }
    int large_icon_metric() override { return metric; }
    // A plain image of the size asked for; the sizes of the stored images are kept.
    Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> images, int size) override;
    void show_fatal_error(std::string_view) override {}
    platform::TrayFacility& tray() override { return *tray_; }
    std::unique_ptr<platform::SingleInstanceSystem> single_instance() override { return nullptr; }
    platform::Notifier& notifier() override { return notifier_; }

    // What was shown, with the handler of each, for a test to answer.
    struct ShownNotification {
        platform::DesktopNotification notification;
        platform::NotificationOutcomeHandler on_outcome;
    };
    std::vector<ShownNotification>& shown_notifications() { return notifier_.shown; }

    int metric = 0;
    std::vector<std::function<void()>> later;  // what post_to_main_later was given, not run
    std::optional<int> decoded_size;
    std::vector<int> stored_sizes;

private:
    struct RecordingNotifier final : platform::Notifier {
        void show(platform::DesktopNotification notification, platform::NotificationOutcomeHandler on_outcome) override {
            shown.push_back({std::move(notification), std::move(on_outcome)});
        }
        std::vector<ShownNotification> shown;
    };

    platform::TrayFacility* tray_;
    RecordingNotifier notifier_;
};

}  // namespace cvn::testing
