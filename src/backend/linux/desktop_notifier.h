#pragma once
// Desktop notifications over the session bus's notification service (org.freedesktop.Notifications).
// Outcomes come as the service's signals on the main loop, so a notification that the desktop
// keeps for ever costs one small record here rather than a waiting thread. Main thread only.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/linux/glib_ptr.h"
#include "platform/notifier.h"

namespace cvn::backend::linux {

inline constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// The action a click on the notification's body invokes.
inline constexpr std::string_view kBodyActionKey = "default";
// Buttons go under keys of our own, "button-<index>", so that no page action can pass for the body.
inline constexpr std::string_view kButtonKeyPrefix = "button-";
// Beyond this many notifications waiting for an outcome, the oldest is forgotten.
inline constexpr std::size_t kMaxWaitingNotifications = 4096;
// Notify calls sent and not yet answered, at most; the rest wait their turn.
inline constexpr std::size_t kMaxNotifyCallsInFlight = 32;

// Whether a service with this capability reads a body's tags, so that page text must be escaped.
// Only "body-markup" does: a service with "body-hyperlinks" alone shows the body as it comes.
bool means_body_markup(std::string_view capability);

// The body as sent: for a service that reads markup, '&', '<' and '>' as entities, which is all
// element text needs (a service need not know "&apos;"); for any other, the text as it is.
std::string body_text_for(std::string_view body, bool markup);

// The line written to standard error the first time a notification cannot be shown.
inline constexpr std::string_view kCannotShowLine =
    "corvinelle-mail: a notification could not be shown: no notification service on the session bus took it "
    "(later ones that cannot be shown are not reported)\n";

// The sound-name hint for one of the named sounds, from the freedesktop sound theme's names; empty
// for a name that has none (the notification is then silent).
std::string_view freedesktop_sound_name(std::string_view name);

class DesktopNotifier final : public platform::Notifier {
public:
    DesktopNotifier() = default;
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void set_sender(platform::NotificationSender sender) override;
    void show(platform::DesktopNotification notification, platform::NotificationOutcomeHandler on_outcome) override;
    std::size_t waiting() const override { return records_.size(); }

private:
    struct Queued {
        platform::DesktopNotification notification;
        platform::NotificationOutcomeHandler on_outcome;
    };
    // A notification the service took, until its first outcome.
    struct Record {
        std::string owner;  // the unique bus name of the service that took it
        std::uint64_t serial = 0;
        std::vector<std::string> button_ids;
        std::string activation_token;
        platform::NotificationOutcomeHandler on_outcome;
    };
    struct Call;

    bool connect();
    void ask_capabilities();
    void pump();
    void send(Queued queued);
    void remember(std::uint32_t id, Record record);
    void forget_all_but(std::string_view owner);
    void finish(std::uint32_t id, platform::NotificationOutcome outcome);
    void on_signal(std::string_view sender, std::string_view member, GVariant* parameters);
    // The person is told once why notifications do not appear, however many do not.
    void not_shown(Queued& queued);

    static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data);
    static void on_notified(GObject* source, GAsyncResult* result, gpointer data);
    static void on_bus_signal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* member, GVariant* parameters, gpointer data);
    static void on_owner_appeared(GDBusConnection* connection, const gchar* name, const gchar* owner, gpointer data);
    static void on_owner_vanished(GDBusConnection* connection, const gchar* name, gpointer data);

    platform::NotificationSender sender_;
    GObjectPtr<GDBusConnection> bus_;
    bool connect_failed_ = false;
    bool told_not_shown_ = false;
    std::string owner_;                // the service's unique name as last seen
    std::optional<bool> body_markup_;  // what the service that answered GetCapabilities said
    std::string capabilities_owner_;   // who that was
    bool asking_ = false;              // a GetCapabilities call is on its way
    std::deque<Queued> queued_;        // not sent yet, oldest first
    std::size_t in_flight_ = 0;        // Notify calls without an answer
    std::unordered_map<std::uint32_t, Record> records_;
    std::deque<std::pair<std::uint32_t, std::uint64_t>> order_;  // (id, serial), oldest first
    std::uint64_t next_serial_ = 0;
    ScopedCancellable cancellable_;  // pending calls find their notifier gone once it is cancelled
    DBusSignalSubscription subscription_;
    BusNameWatch watch_;
};

}  // namespace cvn::backend::linux
