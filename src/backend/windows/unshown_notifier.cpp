#include "backend/windows/unshown_notifier.h"

#include <cstdio>

#include "backend/windows/message_loop.h"

namespace cvn::backend::windows {

void UnshownNotifier::show(platform::DesktopNotification /*notification*/,
                           platform::NotificationOutcomeHandler on_outcome) {
    if (!told_) {
        told_ = true;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(kNotificationsUnavailableText.size()),
                     kNotificationsUnavailableText.data());
        std::fflush(stderr);
    }
    // Reported from the loop, as an outcome always is, never from inside show.
    if (on_outcome) {
        post_to_main_later([on_outcome = std::move(on_outcome)] { on_outcome(platform::NotificationOutcome{}); });
    }
}

}  // namespace cvn::backend::windows
