/*
 * Sends notifications to the desktop's service over D-Bus and brings back one outcome for those it
 * still remembers. A notification waits in a queue until the service has said whether it reads
 * markup, goes out within a limit on unanswered calls, and becomes a record under the id that the
 * service returns. Signals are matched to the record by that id and by the service's unique bus
 * name, and the first outcome removes it. When the service changes or leaves, its records are
 * dropped without calling their handlers. Callbacks of pending calls must check for cancellation
 * before they touch the notifier.
 */
#include "backend/linux/desktop_notifier.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <utility>

#include "backend/linux/callback_guard.h"
#include "base/markup.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
// Shown by desktops that draw the body action as a button of its own.
constexpr const char* kBodyActionLabel = "Open";

struct SoundName {
    std::string_view page;
    std::string_view theme;
};

// The page's names, by meaning, onto the sound theme's.
constexpr std::array kSoundNames = {
    SoundName{"IM", "message-new-instant"},    SoundName{"Mail", "message-new-email"},
    SoundName{"SMS", "message-new-instant"},   SoundName{"Reminder", "alarm-clock-elapsed"},
    SoundName{"Alarm", "alarm-clock-elapsed"}, SoundName{"Call", "phone-incoming-call"},
};

using GDBusMessagePtr = GObjectPtr<GDBusMessage>;

// Returns a floating value, which the g_variant_new in send() takes over.
GVariant* hints_for(const platform::DesktopNotification& notification, const std::string& desktop_entry) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!desktop_entry.empty()) {
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
    }
    using Kind = platform::NotificationSound::Kind;
    const std::string_view theme =
        notification.sound.kind == Kind::named ? freedesktop_sound_name(notification.sound.name) : std::string_view();
    // Three results: a known name sends its theme sound, an unknown name or a kind other than the
    // default asks for silence, and the system default sends no sound hint, leaving the choice to
    // the service.
    if (!theme.empty()) {
        // Copied because a string_view does not promise the closing NUL that g_variant_new_string
        // needs.
        const std::string name(theme);
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(name.c_str()));
    } else if (notification.sound.kind != Kind::system_default) {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&hints);
}

}  // namespace

bool means_body_markup(std::string_view capability) { return capability == "body-markup"; }

std::string body_text_for(std::string_view body, bool markup) {
    return markup ? base::element_text_escaped(body) : std::string(body);
}

std::string_view freedesktop_sound_name(std::string_view name) {
    for (const SoundName& sound : kSoundNames) {
        if (sound.page == name) return sound.theme;
    }
    // "Alarm2" … "Alarm10" and "Call2" … "Call10" are the same sounds, looping on other desktops.
    for (std::string_view stem : {std::string_view("Alarm"), std::string_view("Call")}) {
        if (!name.starts_with(stem)) continue;
        // "Call7" leaves "7" and ends as the sound for "Call". "Alarm1", "Alarm02", "Alarm11" and
        // "Alarm3x" all fail the test below and give an empty name.
        const std::string_view rest = name.substr(stem.size());
        int number = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        // The order matters: from_chars fails on an empty `rest`, so front() is reached only when
        // there is a character to read.
        if (error == std::errc() && end == rest.data() + rest.size() && rest.front() != '0' && number >= 2 &&
            number <= 10) {
            return freedesktop_sound_name(stem);
        }
    }
    return {};
}

// One call on its way: what its answer needs, and the notifier, reached only when the call was
// not cancelled.
struct DesktopNotifier::Call {
    DesktopNotifier* self;
    Queued queued;
};

// Members are destroyed in reverse order of declaration, so the name watch, the signal
// subscription and the cancellable go before the state their callbacks use, and before the
// connection.
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::set_sender(platform::NotificationSender sender) {
    // Connecting this early gives the name watch time to report the service before the first
    // notification. A failure is remembered and dealt with in show().
    sender_ = std::move(sender);
    (void)connect();
}

bool DesktopNotifier::connect() {
    if (bus_) return true;
    // One failed attempt is final: later notifications are refused at once instead of trying the
    // bus again.
    if (connect_failed_) return false;
    GErrorPtr error;
    bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus_) {
        connect_failed_ = true;
        std::fprintf(stderr, "corvinelle-mail: no session bus for notifications: %s\n", error.message());
        return false;
    }
    // Before the first Notify, so no outcome can come before we listen. Any sender: the service's
    // unique name is checked here, against the one that took each notification.
    subscription_ = DBusSignalSubscription(
        bus_.get(),
        g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kInterface, nullptr, kNotificationsPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_bus_signal, this, nullptr));
    // Watching does not start the service; the GetCapabilities call does that. The watch also
    // reports the present owner, or that there is none, soon after it is set up.
    watch_ = BusNameWatch(g_bus_watch_name_on_connection(bus_.get(), kNotificationsName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                         on_owner_appeared, on_owner_vanished, this, nullptr));
    return true;
}

void DesktopNotifier::show(platform::DesktopNotification notification,
                           platform::NotificationOutcomeHandler on_outcome) {
    Queued queued{std::move(notification), std::move(on_outcome)};
    // The limit here counts notifications not yet sent; those already taken by the service are
    // bounded separately in remember().
    if (!connect() || queued_.size() >= kMaxWaitingNotifications) {
        not_shown(queued);
        return;
    }
    queued_.push_back(std::move(queued));
    // Whether the body is read as markup decides how it is sent; asking also starts a service
    // that the bus starts on demand.
    if (body_markup_ && !owner_.empty() && capabilities_owner_ == owner_) {
        // The test above asks whether an answer is held, not whether it was yes: a service known
        // not to read markup is also ready. The answer must come from the present owner, since a
        // replacement may differ.
        pump();
    } else {
        ask_capabilities();
    }
}

// Runs after a capabilities answer, after each Notify answer, and from show() when the service is
// known. With 100 queued and none in flight, 32 go out and 68 wait, and each answer then lets one
// more go.
void DesktopNotifier::pump() {
    // A bus holds only so many unanswered calls of one connection and refuses the rest, so a burst
    // goes out a window at a time.
    while (!queued_.empty() && in_flight_ < kMaxNotifyCallsInFlight) {
        Queued next = std::move(queued_.front());
        queued_.pop_front();
        send(std::move(next));
    }
}

void DesktopNotifier::ask_capabilities() {
    // One question serves the whole queue, so notifications shown meanwhile simply wait for the
    // same answer.
    if (asking_) return;
    asking_ = true;
    const auto message = GDBusMessagePtr::adopt(
        g_dbus_message_new_method_call(kNotificationsName, kNotificationsPath, kInterface, "GetCapabilities"));
    // Sent as a whole message rather than through g_dbus_connection_call, because the reply's
    // sender is needed to know which service answered.
    g_dbus_connection_send_message_with_reply(bus_.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                              cancellable_.get(), on_capabilities, this);
}

void DesktopNotifier::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    // The call is finished before `data` is used, since only its result tells whether the notifier
    // still exists.
    auto reply = GDBusMessagePtr::adopt(
        g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` is gone
    auto* self = static_cast<DesktopNotifier*>(data);
    guarded("the notification service's capabilities", [&] {
        // Cleared before anything else, so that a handler run below can call show() and have the
        // question asked again.
        self->asking_ = false;
        GVariant* body = reply ? g_dbus_message_get_body(reply.get()) : nullptr;
        // An error sent by the service arrives as a reply message of its own type, not as a null
        // reply, so the type has to be checked as well.
        const bool answered = reply &&
                              g_dbus_message_get_message_type(reply.get()) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                              body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"));
        if (!answered) {
            // No service, or one that refuses: nothing is shown and nobody is told; a later
            // notification asks again.
            std::deque<Queued> queued = std::exchange(self->queued_, {});
            // The queue was emptied first, so a handler that shows another notification adds to a
            // fresh queue and does not disturb this loop.
            for (Queued& q : queued) self->not_shown(q);
            return;
        }
        bool markup = false;
        GVariantIter* listed = nullptr;
        const gchar* capability = nullptr;
        g_variant_get(body, "(as)", &listed);
        // "(as)" allocates an iterator that has to be freed. The strings it yields with "&s" point
        // into `body`, so `reply` must outlive the loop.
        const GUniquePtr<GVariantIter> iter(listed);
        while (g_variant_iter_next(iter.get(), "&s", &capability)) {
            if (means_body_markup(capability)) markup = true;
        }
        const char* owner = g_dbus_message_get_sender(reply.get());
        self->capabilities_owner_ = owner != nullptr ? owner : "";
        self->body_markup_ = markup;
        // A service started by this very call may answer before the name watch has reported it.
        if (self->owner_.empty()) self->owner_ = self->capabilities_owner_;
        self->pump();
    });
}

void DesktopNotifier::send(Queued queued) {
    const platform::DesktopNotification& notification = queued.notification;
    // The answer can be missing when the owner changed while notifications were still queued.
    // Escaping is then the choice that keeps page text from being read as tags, at the cost of
    // visible entities in a service that shows plain text.
    const std::string body = body_text_for(notification.body, body_markup_.value_or(true));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    const std::string body_key(kBodyActionKey);
    // The list is flat, each key followed by its label. Two buttons give "default", "Open",
    // "button-0", its caption, "button-1", its caption; on_signal() parses the index back out of
    // the key.
    g_variant_builder_add(&actions, "s", body_key.c_str());
    g_variant_builder_add(&actions, "s", kBodyActionLabel);
    for (std::size_t i = 0; i < notification.buttons.size(); ++i) {
        const std::string key = std::string(kButtonKeyPrefix) + std::to_string(i);
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", notification.buttons[i].caption.c_str());
    }
    // The 0 replaces no earlier notification, the application id also serves as the icon name, and
    // -1 leaves the expiry to the service. "@" takes over the values already built.
    GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", sender_.app_name.c_str(), 0u, sender_.app_id.c_str(),
                                         notification.title.c_str(), body.c_str(), g_variant_builder_end(&actions),
                                         hints_for(notification, sender_.app_id), -1);
    const auto message = GDBusMessagePtr::adopt(
        g_dbus_message_new_method_call(kNotificationsName, kNotificationsPath, kInterface, "Notify"));
    g_dbus_message_set_body(message.get(), parameters);
    // `notification` refers into `queued`, so the message had to be complete before this move. The
    // Call belongs to on_notified from here on.
    auto* call = new Call{this, std::move(queued)};
    ++in_flight_;
    g_dbus_connection_send_message_with_reply(bus_.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                              cancellable_.get(), on_notified, call);
}

void DesktopNotifier::on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    // Taken over before the cancellation check, so that a cancelled call frees its Call too.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GErrorPtr error;
    auto reply = GDBusMessagePtr::adopt(
        g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the notifier is gone
    DesktopNotifier* self = call->self;
    // Outside the guard, so the place in the window is given back whether or not the service took
    // the notification.
    --self->in_flight_;
    guarded("the notification service's answer", [&] {
        GVariant* body = reply ? g_dbus_message_get_body(reply.get()) : nullptr;
        const char* owner = reply ? g_dbus_message_get_sender(reply.get()) : nullptr;
        // A sender is required too, because later signals are accepted only from the name stored
        // in the record.
        const bool taken = reply && g_dbus_message_get_message_type(reply.get()) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                           body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")) && owner != nullptr;
        if (!taken) {
            self->not_shown(call->queued);
            return;
        }
        // With no handler there is nobody to tell, so no record is kept and signals about this id
        // are ignored.
        if (!call->queued.on_outcome) return;
        guint32 id = 0;
        g_variant_get(body, "(u)", &id);
        Record record;
        record.owner = owner;
        // Kept in the order in which send() numbered the buttons, so that "button-1" finds
        // button_ids[1].
        for (const platform::NotificationButton& button : call->queued.notification.buttons) {
            record.button_ids.push_back(button.id);
        }
        record.on_outcome = std::move(call->queued.on_outcome);
        self->remember(id, std::move(record));
    });
    // A guard of its own, so that a handler that throws above does not keep the rest of the queue
    // from going out.
    guarded("the next notifications", [&] { self->pump(); });
}

void DesktopNotifier::not_shown(Queued& queued) {
    if (!told_not_shown_) {
        told_not_shown_ = true;
        std::fwrite(kCannotShowLine.data(), 1, kCannotShowLine.size(), stderr);
    }
    // The line is written once, but every refused notification that has a handler gets a default
    // outcome, the same one that closing a notification gives.
    if (queued.on_outcome) queued.on_outcome(platform::NotificationOutcome{});
}

void DesktopNotifier::remember(std::uint32_t id, Record record) {
    // A service may use an id again, and the serial tells the two uses apart. If id 7 was recorded
    // with serial 1, finished, and recorded again with serial 5, the old entry (7, 1) no longer
    // matches and cannot remove the new record.
    record.serial = ++next_serial_;
    order_.emplace_back(id, record.serial);
    records_.insert_or_assign(id, std::move(record));
    // The bound: the oldest ones go first, unanswered. Entries of `order_` whose record went
    // already are skipped on the way.
    while (!order_.empty() &&
           (records_.size() > kMaxWaitingNotifications || order_.size() > 2 * kMaxWaitingNotifications)) {
        // A finished record leaves its entry behind while others remain, so `order_` has a limit
        // of its own, 2 * 4096 = 8192 entries.
        const auto [oldest, serial] = order_.front();
        order_.pop_front();
        const auto found = records_.find(oldest);
        if (found != records_.end() && found->second.serial == serial && records_.size() > kMaxWaitingNotifications) {
            records_.erase(found);
        }
    }
}

void DesktopNotifier::forget_all_but(std::string_view owner) {
    // The handlers go with their records and are not called.
    std::erase_if(records_, [&](const auto& entry) { return entry.second.owner != owner; });
    if (records_.empty()) order_.clear();
}

void DesktopNotifier::finish(std::uint32_t id, platform::NotificationOutcome outcome) {
    const auto found = records_.find(id);
    if (found == records_.end()) return;
    // The handler is moved out and the record erased before the call, so the handler may show
    // another notification. It also means that a NotificationClosed following a click finds no
    // record and cannot give a second outcome.
    platform::NotificationOutcomeHandler handler = std::move(found->second.on_outcome);
    records_.erase(found);
    if (records_.empty()) order_.clear();
    if (handler) handler(outcome);
}

void DesktopNotifier::on_signal(std::string_view sender, std::string_view member, GVariant* parameters) {
    // The argument types sort the signals first: ActionInvoked and ActivationToken carry "(us)",
    // NotificationClosed "(uu)". Other shapes are ignored.
    const bool id_and_text = g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
    guint32 id = 0;
    if (id_and_text) {
        const gchar* text = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &text);
        const auto found = records_.find(id);
        // Only the service that took the notification speaks for it.
        if (found == records_.end() || found->second.owner != sender) return;
        if (member == "ActivationToken") {
            // Only stored: the token comes ahead of the ActionInvoked it belongs to, and the
            // record holds it until then.
            found->second.activation_token = text;
            return;
        }
        if (member != "ActionInvoked") return;
        platform::NotificationOutcome outcome;
        outcome.activation_token = found->second.activation_token;
        const std::string_view key = text;
        if (key == kBodyActionKey) {
            outcome.kind = platform::NotificationOutcome::Kind::body;
        } else if (key.starts_with(kButtonKeyPrefix)) {
            // With two buttons, "button-1" gives index 1, while "button-2", "button-" and
            // "button-1x" are dropped and the record goes on waiting.
            const std::string_view digits = key.substr(kButtonKeyPrefix.size());
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
                index >= found->second.button_ids.size()) {
                return;  // no key we gave
            }
            outcome.kind = platform::NotificationOutcome::Kind::button;
            outcome.button_id = found->second.button_ids[index];
        } else {
            return;
        }
        finish(id, std::move(outcome));
        return;
    }
    if (member == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        const auto found = records_.find(id);
        // Ids are unique only within one service, so the sender is compared here as well. The
        // reason is not passed on: expiry and dismissal give the same default outcome.
        if (found == records_.end() || found->second.owner != sender) return;
        finish(id, platform::NotificationOutcome{});
    }
}

void DesktopNotifier::on_bus_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* member, GVariant* parameters, gpointer data) {
    auto* self = static_cast<DesktopNotifier*>(data);
    // Tested before the call because a string_view cannot be made from a null pointer.
    if (sender == nullptr || member == nullptr || parameters == nullptr) return;
    guarded("a notification's outcome", [&] { self->on_signal(sender, member, parameters); });
}

void DesktopNotifier::on_owner_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<DesktopNotifier*>(data);
    guarded("the notification service's new owner", [&] {
        const std::string name = owner != nullptr ? owner : "";
        // The capabilities reply may have named this owner already; returning here keeps the
        // records made since.
        if (name == self->owner_) return;
        // A new service knows nothing of the old one's notifications.
        self->owner_ = name;
        self->forget_all_but(name);
        // An answer that came from the new owner itself is kept. Otherwise the next show() asks
        // again.
        if (self->capabilities_owner_ != name) self->body_markup_.reset();
    });
}

void DesktopNotifier::on_owner_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<DesktopNotifier*>(data);
    guarded("the notification service's departure", [&] {
        // With no owner and no answer held, the next show() asks again, which can start the
        // service anew. The queue is left alone, since its notifications were never handed to the
        // service that left.
        self->owner_.clear();
        self->capabilities_owner_.clear();
        self->body_markup_.reset();
        self->records_.clear();
        self->order_.clear();
    });
}

}  // namespace cvn::backend::linux
