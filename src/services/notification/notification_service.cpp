#include "services/notification/notification_service.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "app/application.h"
#include "bridge/command_args.h"
#include "page_scripts.h"
#include "services/notification/notification_sound.h"
#include "shell/window_control.h"

namespace cvn::services {
namespace {

using base::JsonValue;
using notification::NotificationData;

void resolve_null(bridge::Resolver& resolver) { resolver.resolve(JsonValue(nullptr)); }

Result<std::int32_t> random_id(platform::Backend& backend) {
    std::array<std::uint8_t, 4> bytes{};
    if (auto ok = backend.fill_random(bytes); !ok) return std::unexpected(ok.error());
    std::int32_t id = 0;
    std::memcpy(&id, bytes.data(), bytes.size());
    return id;
}

}  // namespace

NotificationPlan plan_notification(const NotificationData& data, std::string_view product_name, bool listened,
                                   const std::map<std::string, notification::ActionType>& registry) {
    NotificationPlan plan;
    plan.listened = listened;
    plan.shown.title = data.title ? *data.title : std::string(product_name);
    if (plan.shown.title.empty()) plan.shown.title = std::string(product_name);
    plan.shown.body = data.body.value_or("");
    plan.shown.sound = notification::sound_for(data.sound);
    // Buttons only where a click on one can be reported.
    if (listened && data.action_type_id) {
        if (const auto found = registry.find(*data.action_type_id); found != registry.end()) {
            for (const notification::Action& action : found->second.actions) {
                plan.shown.buttons.push_back(platform::NotificationButton{action.id, action.title});
            }
        }
    }
    return plan;
}

JsonValue action_performed_payload(std::string_view action_id, const NotificationData& data) {
    return JsonValue(base::JsonObject{{"actionId", JsonValue(std::string(action_id))},
                                      {"inputValue", JsonValue(nullptr)},
                                      {"notification", notification::notification_json(data)}});
}

NotificationService::NotificationService()
    : plugin_(
          name(),
          {{"is_permission_granted",
            [](bridge::Invocation, bridge::Resolver resolver) { resolver.resolve(JsonValue(true)); }},
           {"notify", [this](bridge::Invocation i, bridge::Resolver r) { notify(std::move(i), std::move(r)); }},
           {"register_action_types",
            [this](bridge::Invocation i, bridge::Resolver r) { register_action_types(std::move(i), std::move(r)); }},
           {"register_listener",
            [this](bridge::Invocation i, bridge::Resolver r) { register_listener(std::move(i), std::move(r)); }},
           {"remove_active",
            [](bridge::Invocation invocation, bridge::Resolver resolver) {
                const bridge::CommandArgs args(invocation.command, invocation.request.payload);
                auto list = args.optional<JsonValue>("notifications");
                if (!list) return resolver.reject(list.error().message);
                if (*list) {
                    if (auto ok = notification::check_active_list(**list); !ok) {
                        return resolver.reject(
                            bridge::invalid_args_text(invocation.command, "notifications", ok.error().message));
                    }
                }
                // Nothing stays on show here to be withdrawn.
                resolve_null(resolver);
            }},
           {"remove_listener",
            [this](bridge::Invocation i, bridge::Resolver r) { remove_listener(std::move(i), std::move(r)); }},
           {"request_permission",
            [](bridge::Invocation, bridge::Resolver resolver) {
                resolver.resolve(JsonValue(std::string(kPermissionGranted)));
            }}},
          // Granted by the default permission set; the page library never calls them on a
          // desktop, so they fail as unknown commands.
          {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
           "list_channels", "permission_state", "show"}) {}

Result<void> NotificationService::initialise(app::Application& app) {
    state_->app = &app;
    app.backend().notifier().set_sender({app.config().product_name, app.config().identifier});
    return {};
}

std::string_view NotificationService::page_script() const { return scripts::kServicesNotificationPage; }

void NotificationService::release() {
    // Outcomes that come later find no application to reveal and nobody to tell.
    const std::lock_guard lock(state_->listeners_mutex);
    state_->app = nullptr;
    state_->listeners.clear();
}

void NotificationService::forget_gone_documents(State& state) {
    const std::lock_guard lock(state.listeners_mutex);
    std::erase_if(state.listeners, [](const Listener& listener) { return !listener.page.reachable(); });
}

void NotificationService::notify(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto options = args.required<JsonValue>("options");
    if (!options) return resolver.reject(options.error().message);
    auto data = notification::read_notification(*options);
    if (!data) return resolver.reject(bridge::invalid_args_text(invocation.command, "options", data.error().message));
    app::Application* app = state_->app;
    if (app == nullptr) return resolver.reject(std::string(kServiceStoppedText));
    if (!data->id) {
        auto id = random_id(app->backend());
        if (!id) return resolver.reject(id.error().message);
        data->id = *id;
    }

    forget_gone_documents(*state_);
    bool listened = false;
    {
        const std::lock_guard lock(state_->listeners_mutex);
        for (const Listener& listener : state_->listeners)
            listened = listened || listener.event == kActionPerformedEvent;
    }
    NotificationPlan plan;
    {
        const std::lock_guard lock(state_->registry_mutex);
        plan = plan_notification(*data, app->config().product_name, listened, state_->registry);
    }
    resolve_null(resolver);

    // A click on the body brings the window forward whether or not the page hears of it.
    auto handler = [weak = std::weak_ptr<State>(state_), listened,
                    request = std::move(*data)](const platform::NotificationOutcome& outcome) {
        const auto state = weak.lock();
        if (!state || state->app == nullptr) return;
        using Kind = platform::NotificationOutcome::Kind;
        if (outcome.kind == Kind::body) shell::reveal_main_window(*state->app, outcome.activation_token);
        if (!listened || outcome.kind == Kind::closed) return;
        report(state, outcome.kind == Kind::body ? kBodyActionId : std::string_view(outcome.button_id), request);
    };
    app->backend().notifier().show(std::move(plan.shown), std::move(handler));
}

void NotificationService::report(const std::shared_ptr<State>& state, std::string_view action_id,
                                 const NotificationData& data) {
    forget_gone_documents(*state);
    std::vector<bridge::Channel> channels;
    {
        const std::lock_guard lock(state->listeners_mutex);
        for (const Listener& listener : state->listeners) {
            if (listener.event == kActionPerformedEvent) channels.push_back(listener.channel);
        }
    }
    if (channels.empty()) return;
    const JsonValue payload = action_performed_payload(action_id, data);
    for (bridge::Channel& channel : channels) (void)channel.send(payload);
}

void NotificationService::register_action_types(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto types = args.required<JsonValue>("types");
    if (!types) return resolver.reject(types.error().message);
    auto read = notification::read_action_types(*types);
    if (!read) return resolver.reject(bridge::invalid_args_text(invocation.command, "types", read.error().message));
    {
        const std::lock_guard lock(state_->registry_mutex);
        for (notification::ActionType& type : *read) {
            std::string id = type.id;
            state_->registry.insert_or_assign(std::move(id), std::move(type));
        }
    }
    resolve_null(resolver);
}

void NotificationService::register_listener(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto event = args.required<std::string>("event");
    if (!event) return resolver.reject(event.error().message);
    auto handler = args.required<bridge::ChannelArg>("handler");
    if (!handler) return resolver.reject(handler.error().message);
    forget_gone_documents(*state_);
    {
        const std::lock_guard lock(state_->listeners_mutex);
        // The same page channel again shares the first one's sequence: the page takes each index once.
        std::optional<bridge::Channel> channel;
        for (const Listener& listener : state_->listeners) {
            if (listener.channel.id() == handler->id && listener.page.same_document(invocation.page)) {
                channel = listener.channel;
                break;
            }
        }
        if (!channel) channel.emplace(invocation, *handler);
        state_->listeners.push_back(Listener{std::move(*event), std::move(*channel), invocation.page});
    }
    resolve_null(resolver);
}

void NotificationService::remove_listener(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto event = args.required<std::string>("event");
    if (!event) return resolver.reject(event.error().message);
    auto channel_id = args.required<std::uint32_t>("channelId");
    if (!channel_id) return resolver.reject(channel_id.error().message);
    {
        const std::lock_guard lock(state_->listeners_mutex);
        std::erase_if(state_->listeners, [&](const Listener& listener) {
            return listener.event == *event && listener.channel.id() == *channel_id;
        });
    }
    resolve_null(resolver);
}

}  // namespace cvn::services
