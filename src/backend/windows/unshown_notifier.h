#pragma once
// Stands in for the desktop's notifications until a notifier of this system is built in: nothing is
// shown, each notification is reported closed at once (the port's "could not be shown"), and the
// first one says why on standard error.

#include "platform/notifier.h"

namespace cvn::backend::windows {

inline constexpr std::string_view kNotificationsUnavailableText =
    "notifications cannot be shown: this build has no notifier for this system";

class UnshownNotifier final : public platform::Notifier {
public:
    void show(platform::DesktopNotification notification, platform::NotificationOutcomeHandler on_outcome) override;

private:
    bool told_ = false;
};

}  // namespace cvn::backend::windows
