#pragma once
// Desktop notifications as the core sees them: what to show goes in, the person's first answer
// comes out. How the desktop shows them (a bus protocol, a toast API) stays in the backend.
// Everything here runs on the main thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cvn::platform {

// The sound a notification makes, by the page's own sound names.
struct NotificationSound {
    enum class Kind { silent, system_default, named };
    Kind kind = Kind::silent;
    // For `named`: "IM", "Mail", "Reminder", "SMS", "Alarm", "Alarm2" … "Alarm10", "Call",
    // "Call2" … "Call10". The backend maps it to what its desktop plays.
    std::string name;
};

struct NotificationButton {
    std::string id;       // what a press reports
    std::string caption;  // what the button shows
};

struct DesktopNotification {
    std::string title;  // never empty
    std::string body;   // plain text: the backend never lets the desktop read it as markup
    NotificationSound sound;
    std::vector<NotificationButton> buttons;
};

struct NotificationOutcome {
    // `body`: the notification itself was clicked; `button`: one of its buttons; `closed`: it went
    // away unanswered (dismissed, timed out, withdrawn, or it could not be shown).
    enum class Kind { body, button, closed };
    Kind kind = Kind::closed;
    std::string button_id;         // for `button`
    std::string activation_token;  // given by the desktop with a click, to raise a window with; may be empty
};

using NotificationOutcomeHandler = std::function<void(const NotificationOutcome&)>;

// Who the notifications come from, as the desktop names and draws it.
struct NotificationSender {
    std::string app_name;  // the product's name
    std::string app_id;    // the application identifier: its desktop entry and its icon's name
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows `notification` on its own: it never replaces an earlier one. `on_outcome`, when set,
    // runs at most once, on the main thread, with the first outcome; later ones are dropped, and
    // when the desktop's notification service goes away it may never run at all.
    virtual void show(DesktopNotification notification, NotificationOutcomeHandler on_outcome) = 0;
    // Set once at start-up, before the first `show`; a backend may start watching its desktop's
    // notification service then.
    virtual void set_sender(NotificationSender /*sender*/) {}
    // How many shown notifications are still remembered for an outcome: what a desktop that keeps
    // notifications forever costs us.
    virtual std::size_t waiting() const { return 0; }
};

}  // namespace cvn::platform
