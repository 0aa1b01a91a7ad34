#include <windows.h>

#include <memory>
#include <string>

#include "config/identity.h"
#include "platform/backend.h"

#include "backend/windows/instance_guard.h"
#include "backend/windows/message_loop.h"
#include "backend/windows/runtime_loader.h"
#include "backend/windows/shell_launcher.h"
#include "backend/windows/task_dialogs.h"
#include "backend/windows/toast_notifier.h"
#include "backend/windows/tray_icons.h"
#include "backend/windows/windows_system.h"

namespace cvn::backend::windows {
namespace {

class WindowsBackend final : public platform::Backend {
public:
    // The web runtime is looked for once, as the application's runtime is set up and before any
    // window exists; its policies name this program by its identifier or its executable's name.
    // After the loop, which makes this thread's apartment: the lookup must not make one first.
    Result<std::unique_ptr<platform::EventLoop>> create_event_loop() override {
        auto loop = MessageLoop::create();
        if (loop) {
            set_runtime_caller({.app_user_model_id = std::string(config::kIdentifier), .executable_name = {}});
            web_runtime_available();
        }
        return loop;
    }
    void post_to_main(std::function<void()> task) override { windows::post_to_main(std::move(task)); }
    void post_to_main_later(std::function<void()> task) override { windows::post_to_main_later(std::move(task)); }
    void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        windows::post_to_main_after(delay, std::move(task));
    }
    Result<void> run_on_thread(std::string_view name, std::size_t stack_size,
                               const std::function<void()>& work) override {
        return windows::run_on_thread(name, stack_size, work);
    }
    std::string current_thread_name() override { return windows::current_thread_name(); }
    Result<void> fill_random(std::span<std::uint8_t> out) override { return windows::fill_random(out); }
    std::string process_id() override { return std::to_string(GetCurrentProcessId()); }
    platform::PathSyntax path_syntax() override { return {"\\", ";"}; }
    // The web view serves custom schemes under a reserved host of plain http, and has no script
    // world for the bridge: every document-start script runs in the page's own.
    platform::WebEngineFacts web_engine() override { return {platform::SchemeUrlForm::localhost_subdomain, false}; }
    int large_icon_metric() override { return GetSystemMetrics(SM_CXICON); }
    // The system picks the icon group's image for the size and scales it: the same images as
    // `images`, stored in the executable.
    Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> /*images*/, int size) override {
        return load_application_icon(size);
    }
    void show_fatal_error(std::string_view message) override { show_fatal_dialog(message); }
    platform::TrayFacility& tray() override { return tray_; }
    std::unique_ptr<platform::SingleInstanceSystem> single_instance() override { return make_instance_guard(); }
    platform::Notifier& notifier() override { return notifier_; }
    platform::Launcher& launcher() override { return launcher_; }
    platform::FileManager& file_manager() override { return file_manager_; }

private:
    NotificationAreaFacility tray_;
    ToastNotifier notifier_{std::string(config::kIdentifier), "",
                            [](std::function<void()> task) { windows::post_to_main(std::move(task)); }};
    ShellLauncher launcher_;
    ShellFileManager file_manager_;
};

}  // namespace
}  // namespace cvn::backend::windows

namespace cvn::platform {

std::unique_ptr<Backend> make_backend() { return std::make_unique<backend::windows::WindowsBackend>(); }

}  // namespace cvn::platform
