#pragma once
// The page's desktop notifications: `notify` and its companions as bridge commands, the registered
// button sets, and the page's `actionPerformed` listeners, each a channel of the document that
// registered it. What a document registered goes with it. Commands and outcomes run on the main
// thread; the state sits behind a lock all the same, never held while a notification is shown.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/service.h"
#include "base/token_bucket.h"
#include "bridge/channel.h"
#include "bridge/plugin.h"
#include "platform/notifier.h"
#include "services/notification/notification_data.h"

namespace cvn::services {

inline constexpr std::string_view kActionPerformedEvent = "actionPerformed";
inline constexpr std::string_view kBodyActionId = "tap";
inline constexpr std::string_view kPermissionGranted = "granted";
// `notify` after the exit clean-up has let the service go.
inline constexpr std::string_view kServiceStoppedText = "the notification service has stopped";

// What one document may make the service keep. A request or an action type larger than its bound
// is refused as a wrong argument; registrations past a count are refused and store nothing.
inline constexpr std::size_t kMaxNotificationBytes = 64 * 1024;  // `options` as JSON text
inline constexpr std::size_t kMaxActionTypeBytes = 16 * 1024;    // each action type as JSON text
inline constexpr std::size_t kMaxActionTypesPerDocument = 64;
inline constexpr std::size_t kMaxListenersPerDocument = 64;
// Listened notifications whose request is kept for its report; past this the oldest is forgotten
// and its answer reported to nobody.
inline constexpr std::size_t kMaxAwaitedPerDocument = 256;
inline constexpr std::string_view kNotificationTooLargeText = "a notification is at most 65536 bytes of JSON";
inline constexpr std::string_view kActionTypeTooLargeText = "an action type is at most 16384 bytes of JSON";
inline constexpr std::string_view kTooManyActionTypesText = "a page registers at most 64 action types";
inline constexpr std::string_view kTooManyListenersText = "a page registers at most 64 listeners";

// What reaches the desktop, whichever document asks: kNotificationBurst at once, then one each
// kNotificationRefill. The rest are answered as if shown and shown nowhere, and the log says so once.
inline constexpr std::size_t kNotificationBurst = 20;
inline constexpr std::chrono::seconds kNotificationRefill{1};
inline constexpr std::string_view kHeldBackLine =
    "corvinelle-mail: the page raises notifications faster than 20 at once and one a second; the others are not "
    "shown (said once)\n";

// What a `Notification` object of the page is told, on the channel its document named: the
// person clicked its body, or it went away unanswered.
inline constexpr std::string_view kClickEvent = "click";
inline constexpr std::string_view kCloseEvent = "close";
// What a notification shows and whether its outcome is reported, decided from the request, the
// product's name, whether anybody listens and the registered button sets.
struct NotificationPlan {
    platform::DesktopNotification shown;
    bool listened = false;
};
NotificationPlan plan_notification(const notification::NotificationData& data, std::string_view product_name,
                                   bool listened, const std::map<std::string, notification::ActionType>& registry);

// The `actionPerformed` payload: `actionId`, `inputValue` (null) and the request as read.
base::JsonValue action_performed_payload(std::string_view action_id, const notification::NotificationData& data);

class NotificationService final : public app::Service {
public:
    NotificationService();

    std::string_view name() const override { return "notification"; }
    Result<void> initialise(app::Application& app) override;
    std::string_view page_script() const override;
    const bridge::Plugin* plugin() const override { return &plugin_; }
    void release() override;

    // Where the rate limit reads the time; the steady clock unless a test steps its own.
    void set_clock(std::function<base::TokenBucket::Clock::time_point()> clock);

private:
    struct Listener {
        std::string event;
        bridge::Channel channel;  // copies share one index sequence, as one page channel needs
    };
    // What one document registered, and the requests of its listened notifications still awaited.
    struct Document {
        bridge::PageHandle page;
        std::vector<Listener> listeners;  // in registration order, duplicates kept
        std::map<std::string, notification::ActionType> registry;
        std::deque<std::shared_ptr<const std::string>> awaited;  // `notification` JSON texts, oldest first
        std::optional<bridge::Channel> events;                   // its Notification objects' channel
    };
    // Shared with the outcome handlers of shown notifications, which may outlive a released service.
    struct State {
        app::Application* app = nullptr;
        std::mutex mutex;
        std::vector<Document> documents;
        base::TokenBucket budget{kNotificationBurst, kNotificationRefill};
        std::function<base::TokenBucket::Clock::time_point()> clock = [] { return base::TokenBucket::Clock::now(); };
        bool told_held_back = false;
    };

    void notify(bridge::Invocation invocation, bridge::Resolver resolver);
    void register_action_types(bridge::Invocation invocation, bridge::Resolver resolver);
    void register_listener(bridge::Invocation invocation, bridge::Resolver resolver);
    void remove_listener(bridge::Invocation invocation, bridge::Resolver resolver);
    static void report(State& state, std::string_view action_id, const std::string& notification_json);
    // With the lock held: drops what documents that are gone registered, so reports never reach a
    // later page and nothing grows with every reload; then the document of `page`, made when asked.
    static void forget_gone_documents(State& state);
    static Document& document_of(State& state, const bridge::PageHandle& page);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
