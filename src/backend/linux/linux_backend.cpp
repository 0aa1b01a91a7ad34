/*
 * Gathers the Linux implementations behind the platform's Backend interface, so that code using
 * the interface needs no GTK or Linux headers. make_backend is the way in: it creates the one
 * class here, whose methods forward to the helpers of this folder or return fixed facts about the
 * platform.
 */
#include <unistd.h>

#include <memory>

#include "platform/backend.h"

#include "backend/linux/default_launcher.h"
#include "backend/linux/desktop_notifier.h"
#include "backend/linux/fatal_dialog.h"
#include "backend/linux/file_manager_client.h"
#include "backend/linux/gtk_event_loop.h"
#include "backend/linux/main_thread.h"
#include "backend/linux/random.h"
#include "backend/linux/single_instance_system.h"
#include "backend/linux/system.h"
#include "backend/linux/tray_facility.h"

namespace cvn::backend::linux {
namespace {

// Keeps no state of its own beyond the notifier. Being in the unnamed namespace, the class can be
// reached from other sources only through make_backend.
class LinuxBackend final : public platform::Backend {
public:
    Result<std::unique_ptr<platform::EventLoop>> create_event_loop() override { return GtkEventLoop::create(); }
    // The linux:: prefix is needed here and in the methods like it: inside the class the bare name
    // finds the member itself, which hides the free function.
    void post_to_main(std::function<void()> task) override { linux::post_to_main(std::move(task)); }
    void post_to_main_later(std::function<void()> task) override { linux::post_to_main_later(std::move(task)); }
    void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        linux::post_to_main_after(delay, std::move(task));
    }
    Result<void> run_on_thread(std::string_view name, std::size_t stack_size,
                               const std::function<void()>& work) override {
        return linux::run_on_thread(name, stack_size, work);
    }
    std::string current_thread_name() override { return linux::current_thread_name(); }
    Result<void> fill_random(std::span<std::uint8_t> out) override { return linux::fill_random(out); }
    std::string process_id() override { return std::to_string(getpid()); }
    platform::PathSyntax path_syntax() override { return {"/", ":"}; }
    // WebKit serves custom schemes under their own names and gives the bridge a script world.
    platform::WebEngineFacts web_engine() override { return {platform::SchemeUrlForm::custom_scheme, true}; }
    // GTK has no desktop-wide large-icon metric.
    int large_icon_metric() override { return 0; }
    Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> images, int size) override {
        return linux::decode_icon(images, size);
    }
    void show_fatal_error(std::string_view message) override { show_fatal_dialog(message); }
    platform::TrayFacility& tray() override { return desktop_tray_facility(); }
    // Hands ownership to the caller, unlike the tray, notifier, launcher and file manager, which
    // are lent by reference.
    std::unique_ptr<platform::SingleInstanceSystem> single_instance() override { return make_single_instance_system(); }
    platform::Notifier& notifier() override { return notifier_; }
    platform::Launcher& launcher() override { return default_launcher(); }
    platform::FileManager& file_manager() override { return session_file_manager(); }

private:
    // Lives inside the backend, so a reference from notifier() must not be used after the backend
    // is destroyed.
    DesktopNotifier notifier_;
};

}  // namespace
}  // namespace cvn::backend::linux

namespace cvn::platform {

// Defined in cvn::platform, so callers name no Linux type; the caller owns the result.
std::unique_ptr<Backend> make_backend() { return std::make_unique<backend::linux::LinuxBackend>(); }

}  // namespace cvn::platform
