#pragma once
// Desktop notifications as Windows Runtime toasts. A toast whose outcome is wanted gets a thread
// of its own, named "notification", that shows it and waits for its first outcome (activated,
// dismissed or failed, which may arrive on any thread); that thread hands the outcome to the main
// thread and ends. One without gets shown from a short-lived thread and is never looked at again.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "backend/windows/toast_document.h"
#include "platform/notifier.h"

namespace cvn::backend::windows {

// Toasts waited for at once, at most: beyond it the oldest wait is given up (its outcome is never
// reported), so a page cannot pile up threads.
inline constexpr std::size_t kMaxWaitingToasts = 32;

struct ToastWait;
struct ToastWaits;

// The major version the kernel reports, whatever compatibility mode the program runs in.
int kernel_major_version();

class ToastNotifier final : public platform::Notifier {
public:
    using PostToMain = std::function<void(std::function<void()>)>;
    // `identifier` is the application's until set_sender names it, `executable_folder` the running
    // program's (empty: this process's), for the development identity; `post_to_main` hands work
    // to the main thread from any thread.
    ToastNotifier(std::string identifier, std::string executable_folder, PostToMain post_to_main);
    ~ToastNotifier() override;
    ToastNotifier(const ToastNotifier&) = delete;
    ToastNotifier& operator=(const ToastNotifier&) = delete;

    void set_sender(platform::NotificationSender sender) override;
    void show(platform::DesktopNotification notification, platform::NotificationOutcomeHandler on_outcome) override;
    std::size_t waiting() const override;

    // The content a notification becomes; for tests.
    ToastContent content_for(const platform::DesktopNotification& notification) const;

private:
    std::string executable_folder_;
    std::string identity_;  // the application user model id the toasts are sent under
    PostToMain post_to_main_;
    std::shared_ptr<ToastWaits> waits_;  // shared with the waiting threads, which may outlive this
};

}  // namespace cvn::backend::windows
