#pragma once
// The page's desktop notifications: `notify` and its companions as bridge commands, the registered
// button sets, and the page's `actionPerformed` listeners, each a channel of the document that
// registered it. Commands and outcomes run on the main thread; the two lists sit behind locks of
// their own all the same, and neither is held while a notification is shown.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/service.h"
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

private:
    struct Listener {
        std::string event;
        bridge::Channel channel;  // copies share one index sequence, as one page channel needs
        bridge::PageHandle page;
    };
    // Shared with the outcome handlers of shown notifications, which may outlive a released service.
    struct State {
        app::Application* app = nullptr;
        std::mutex listeners_mutex;
        std::vector<Listener> listeners;  // in registration order, duplicates kept
        std::mutex registry_mutex;
        std::map<std::string, notification::ActionType> registry;
    };

    void notify(bridge::Invocation invocation, bridge::Resolver resolver);
    void register_action_types(bridge::Invocation invocation, bridge::Resolver resolver);
    void register_listener(bridge::Invocation invocation, bridge::Resolver resolver);
    void remove_listener(bridge::Invocation invocation, bridge::Resolver resolver);
    static void report(const std::shared_ptr<State>& state, std::string_view action_id,
                       const notification::NotificationData& data);
    // Main thread: drops the listeners of documents that are gone, so reports never reach a later
    // page and the list does not grow with every reload.
    static void forget_gone_documents(State& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    bridge::Plugin plugin_;
};

}  // namespace cvn::services
