/*
 * Carries a page's request from JSON to the desktop and brings the person's answer back. `notify`
 * checks arguments, size and shape, then under the state lock spends from the rate budget, plans
 * what to show and stores the request's text; the command is answered and the lock released before
 * the notifier is called. The outcome handler holds the state weakly and does nothing once the
 * service is released. Listeners, button sets and awaited texts sit in one record per document,
 * and records of gone documents are dropped when a later command or report sweeps them.
 * `initialise` must run first, because `notify` refuses while the application pointer is null.
 */
#include "services/notification/notification_service.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "app/application.h"
#include "bridge/command_args.h"
#include "page_scripts.h"
#include "platform/window.h"
#include "services/notification/notification_sound.h"
#include "shell/window_control.h"

namespace cvn::services {
namespace {

using base::JsonValue;
using notification::NotificationData;

void resolve_null(bridge::Resolver& resolver) { resolver.resolve(JsonValue(nullptr)); }

// At least as many bytes as `value` takes as JSON text, counted only until it passes `limit`: a
// large request is told from its strings' sizes without writing it out.
std::size_t json_floor(const JsonValue& value, std::size_t limit) {
    switch (value.kind()) {
        case JsonValue::Kind::string:
            // The two quotes are counted and escapes are not, so the count can fall short of the
            // real text but not exceed it.
            return value.as_string().size() + 2;
        case JsonValue::Kind::array: {
            std::size_t size = 2;
            bool first = true;
            for (const JsonValue& item : value.as_array()) {
                // Once past the limit the answer is settled, so the remaining items are not
                // walked.
                if (size > limit) break;
                size += json_floor(item, limit) + (first ? 0 : 1);  // a comma before all but the first
                first = false;
            }
            return size;
        }
        case JsonValue::Kind::object: {
            std::size_t size = 2;
            bool first = true;
            // Worked through: {"a":[1,2]} counts 2 for the braces, 1 + 3 for the key with its
            // quotes and colon, and 2 + 1 + 1 + 1 for the array, 11 in all, which is also its
            // exact length.
            for (const auto& [key, item] : value.as_object()) {
                if (size > limit) break;
                size += key.size() + 3 + json_floor(item, limit) + (first ? 0 : 1);  // "key": and a comma
                first = false;
            }
            return size;
        }
        default:
            // Numbers, booleans and null count as one byte, the least any of them can take.
            return 1;
    }
}

// The floor settles plainly oversized values cheaply; only a value that passes it is written out,
// and then its real size decides. A text of exactly `limit` bytes is accepted.
bool json_larger_than(const JsonValue& value, std::size_t limit) {
    return json_floor(value, limit) > limit || base::to_json(value).size() > limit;
}

// All 32 bits are random, so the id may be negative or zero, and it is not compared with ids
// already in use. A failure of the random source is passed on, and no id is made up in its place.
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
    // An empty title is treated like an absent one: both show the product's name.
    if (plan.shown.title.empty()) plan.shown.title = std::string(product_name);
    plan.shown.body = data.body.value_or("");
    plan.shown.sound = notification::sound_for(data.sound);
    // Buttons only where a click on one can be reported.
    if (listened && data.action_type_id) {
        // An action type that was not registered leaves the notification without buttons; it is
        // still shown.
        if (const auto found = registry.find(*data.action_type_id); found != registry.end()) {
            for (const notification::Action& action : found->second.actions) {
                plan.shown.buttons.push_back(platform::NotificationButton{action.id, action.title});
            }
        }
    }
    return plan;
}

// `report` builds the same three keys from stored JSON text, so a change to the payload's shape
// has to be made in both places.
JsonValue action_performed_payload(std::string_view action_id, const NotificationData& data) {
    return JsonValue(base::JsonObject{{"actionId", JsonValue(std::string(action_id))},
                                      {"inputValue", JsonValue(nullptr)},
                                      {"notification", notification::notification_json(data)}});
}

// Handlers that capture `this` can do so because `plugin_` is a member and ends with the service.
// Those without a capture need no state and answer at once.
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
                // The list may be left out, but one that is given must have the right shape, even
                // though nothing is removed.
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

// The application is borrowed, not owned; `release` sets the pointer back to null. The sender is
// set here so that it is in place before `notify` can show anything.
Result<void> NotificationService::initialise(app::Application& app) {
    state_->app = &app;
    app.backend().notifier().set_sender({app.config().product_name, app.config().identifier});
    return {};
}

// `notify` calls the clock with the state lock held, so a clock must not call back into this
// service.
void NotificationService::set_clock(std::function<base::TokenBucket::Clock::time_point()> clock) {
    const std::lock_guard lock(state_->mutex);
    state_->clock = std::move(clock);
}

std::string_view NotificationService::page_script() const { return scripts::kServicesNotificationPage; }

void NotificationService::release() {
    // Outcomes that come later find no application to reveal and nobody to tell.
    const std::lock_guard lock(state_->mutex);
    state_->app = nullptr;
    // This drops the owning references to the awaited texts, so the weak ones held by handlers of
    // notifications still on show expire.
    state_->documents.clear();
}

namespace {

// Whether the document load a request came from is still the one its web view shows; a frame's
// goes with the top document it is in.
bool document_lives(const bridge::PageHandle& page) {
    // A web view that no longer exists and one that has moved on to another document both count as
    // gone.
    const auto view = page.view().lock();
    return view != nullptr && view->document() == page.document();
}

}  // namespace

// Erasing moves the remaining records, so a reference from `document_of` does not survive this
// call. Callers sweep first and look up their own record afterwards.
void NotificationService::forget_gone_documents(State& state) {
    std::erase_if(state.documents, [](const Document& document) { return !document_lives(document.page); });
}

// The returned reference points into the vector: it holds only under the lock, and only until a
// record is added or erased.
NotificationService::Document& NotificationService::document_of(State& state, const bridge::PageHandle& page) {
    for (Document& document : state.documents) {
        if (document.page.same_document(page)) return document;
    }
    Document document;
    document.page = page;
    state.documents.push_back(std::move(document));
    return state.documents.back();
}

// Every refusal comes before the budget is touched, so a malformed or oversized request uses up
// none of it.
void NotificationService::notify(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    // Not copied: a page may send megabytes of it, which the bound below refuses unread.
    auto options = args.required_value("options");
    if (!options) return resolver.reject(options.error().message);
    // The page's Notification objects name a channel of their document and a key of their own.
    auto events = args.optional<bridge::ChannelArg>("events");
    if (!events) return resolver.reject(events.error().message);
    auto key = args.optional<std::uint32_t>("key");
    if (!key) return resolver.reject(key.error().message);
    if (json_larger_than(**options, kMaxNotificationBytes)) {
        return resolver.reject(bridge::invalid_args_text(invocation.command, "options", kNotificationTooLargeText));
    }
    auto data = notification::read_notification(**options);
    if (!data) return resolver.reject(bridge::invalid_args_text(invocation.command, "options", data.error().message));
    app::Application* app = state_->app;
    if (app == nullptr) return resolver.reject(std::string(kServiceStoppedText));
    // An id the page chose is kept. A drawn one is stored in the request, so it appears in the
    // reported payload; the command itself answers null either way.
    if (!data->id) {
        auto id = random_id(app->backend());
        if (!id) return resolver.reject(id.error().message);
        data->id = *id;
    }

    // Declared outside the locked block because the handler and the notifier call need them after
    // the lock is released.
    NotificationPlan plan;
    std::weak_ptr<const std::string> awaited;
    std::optional<bridge::Channel> channel;
    {
        const std::lock_guard lock(state_->mutex);
        forget_gone_documents(*state_);
        if (!state_->budget.take(state_->clock())) {
            // `exchange` sets the flag and returns its former value, so only the first request
            // held back writes the line; nothing resets the flag afterwards.
            if (!std::exchange(state_->told_held_back, true)) {
                std::fwrite(kHeldBackLine.data(), 1, kHeldBackLine.size(), stderr);
            }
            return resolve_null(resolver);
        }
        bool listened = false;
        // A listener in any living document counts, since `report` sends to all of them. The
        // buttons, in contrast, come only from the asking document's registry.
        for (const Document& document : state_->documents) {
            for (const Listener& listener : document.listeners) {
                listened = listened || listener.event == kActionPerformedEvent;
            }
        }
        Document& own = document_of(*state_, invocation.page);
        plan = plan_notification(*data, app->config().product_name, listened, own.registry);
        if (listened) {
            // Only the request's text is kept for the report, and only as long as its document.
            auto text = std::make_shared<const std::string>(base::to_json(notification::notification_json(*data)));
            own.awaited.push_back(text);
            // The 257th unanswered request pushes out the first. That one's weak reference then
            // expires, so its answer is not reported, though a click on its body still brings the
            // window forward.
            if (own.awaited.size() > kMaxAwaitedPerDocument) own.awaited.pop_front();
            awaited = text;
        }
        if (*events) {
            // A channel with the same id is kept and not rebuilt, so notifications naming it go on
            // sharing one index sequence.
            if (!own.events || own.events->id() != (*events)->id) own.events.emplace(invocation, **events);
            channel = own.events;
        }
    }
    // Answered before the notification is shown, so the page waits for neither the desktop nor the
    // person.
    resolve_null(resolver);

    // A click on the body brings the window forward whether or not the page hears of it.
    auto handler = [weak = std::weak_ptr<State>(state_), page = invocation.page, awaited, channel,
                    key = key->value_or(0)](const platform::NotificationOutcome& outcome) mutable {
        const auto state = weak.lock();
        if (!state || state->app == nullptr) return;
        using Kind = platform::NotificationOutcome::Kind;
        if (outcome.kind == Kind::body) shell::reveal_main_window(*state->app, outcome.activation_token);
        // Button clicks are left out here and reach the page only through `report`. Of the other
        // outcomes, a body click is sent as `click` and the rest as `close`.
        if (channel && outcome.kind != Kind::button) {
            const std::string_view event = outcome.kind == Kind::body ? kClickEvent : kCloseEvent;
            (void)channel->send(JsonValue(
                base::JsonObject{{"event", JsonValue(std::string(event))},
                                 {"key", JsonValue(base::JsonNumber{std::to_string(key), static_cast<double>(key)})}}));
        }
        // Locking takes a share of the text, which keeps it valid after its entry is erased below.
        const auto text = awaited.lock();
        if (!text) return;  // nobody listened, or its document is gone, or it was forgotten
        {
            const std::lock_guard lock(state->mutex);
            for (Document& document : state->documents) {
                // Erasing the entry frees its place among the awaited and lets the weak reference
                // expire, so a notification is reported to the listeners at most once.
                if (document.page.same_document(page)) std::erase(document.awaited, text);
            }
        }
        // Going away unanswered is no action: the awaited text is dropped, and the
        // `actionPerformed` listeners hear nothing.
        if (outcome.kind == Kind::closed) return;
        report(*state, outcome.kind == Kind::body ? kBodyActionId : std::string_view(outcome.button_id), *text);
    };
    app->backend().notifier().show(std::move(plan.shown), std::move(handler));
}

// Channels are copied under the lock and used after it is released, so sending never happens with
// the lock held. A channel registered twice for the event is sent the payload twice.
void NotificationService::report(State& state, std::string_view action_id, const std::string& notification_json) {
    std::vector<bridge::Channel> channels;
    {
        const std::lock_guard lock(state.mutex);
        forget_gone_documents(state);
        for (const Document& document : state.documents) {
            for (const Listener& listener : document.listeners) {
                if (listener.event == kActionPerformedEvent) channels.push_back(listener.channel);
            }
        }
    }
    if (channels.empty()) return;
    auto notification = base::parse_json(notification_json);
    if (!notification) return;
    const JsonValue payload(base::JsonObject{{"actionId", JsonValue(std::string(action_id))},
                                             {"inputValue", JsonValue(nullptr)},
                                             {"notification", std::move(*notification)}});
    for (bridge::Channel& channel : channels) (void)channel.send(payload);
}

void NotificationService::register_action_types(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto types = args.required_value("types");
    if (!types) return resolver.reject(types.error().message);
    if ((*types)->is_array()) {
        const base::JsonArray& items = (*types)->as_array();
        // Each type is measured by itself, and the refusal begins with its index counted from
        // zero, such as "2: ". A value that is not an array skips this and is left to
        // `read_action_types`.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (json_larger_than(items[i], kMaxActionTypeBytes)) {
                return resolver.reject(bridge::invalid_args_text(
                    invocation.command, "types", std::to_string(i) + ": " + std::string(kActionTypeTooLargeText)));
            }
        }
    }
    auto read = notification::read_action_types(**types);
    if (!read) return resolver.reject(bridge::invalid_args_text(invocation.command, "types", read.error().message));
    {
        const std::lock_guard lock(state_->mutex);
        forget_gone_documents(*state_);
        Document& own = document_of(*state_, invocation.page);
        // The union of old and new ids is counted before anything is stored, so a refusal leaves
        // the registry as it was. With 62 registered, a request for 4 of which 2 are already known
        // makes 64 and passes.
        std::set<std::string> ids;
        for (const auto& [id, type] : own.registry) ids.insert(id);
        for (const notification::ActionType& type : *read) ids.insert(type.id);
        if (ids.size() > kMaxActionTypesPerDocument) return resolver.reject(std::string(kTooManyActionTypesText));
        for (notification::ActionType& type : *read) {
            std::string id = type.id;
            // A known id has its buttons replaced; of two types with the same id in one request,
            // the later stays.
            own.registry.insert_or_assign(std::move(id), std::move(type));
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
    {
        const std::lock_guard lock(state_->mutex);
        forget_gone_documents(*state_);
        Document& own = document_of(*state_, invocation.page);
        // Duplicates count towards the bound, as does a listener for any event name, although
        // `report` looks only for `actionPerformed`.
        if (own.listeners.size() >= kMaxListenersPerDocument) {
            return resolver.reject(std::string(kTooManyListenersText));
        }
        // The same page channel again shares the first one's sequence: the page takes each index once.
        std::optional<bridge::Channel> channel;
        for (const Listener& listener : own.listeners) {
            if (listener.channel.id() == handler->id) {
                channel = listener.channel;
                break;
            }
        }
        if (!channel) channel.emplace(invocation, *handler);
        own.listeners.push_back(Listener{std::move(*event), std::move(*channel)});
    }
    resolve_null(resolver);
}

// Event and channel id must both match. Duplicates of the pair go together, and a pair that
// matches nothing is still answered with null.
void NotificationService::remove_listener(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto event = args.required<std::string>("event");
    if (!event) return resolver.reject(event.error().message);
    auto channel_id = args.required<std::uint32_t>("channelId");
    if (!channel_id) return resolver.reject(channel_id.error().message);
    {
        const std::lock_guard lock(state_->mutex);
        for (Document& document : state_->documents) {
            std::erase_if(document.listeners, [&](const Listener& listener) {
                return listener.event == *event && listener.channel.id() == *channel_id;
            });
        }
    }
    resolve_null(resolver);
}

}  // namespace cvn::services
