/*
 * Connects four page commands to the shared event system. Each one reads its arguments through
 * CommandArgs, rejects with the first error it meets, and touches the event system only once they
 * have all decoded, so a malformed request changes nothing. listen and unlisten edit the listener
 * table on behalf of the calling page, while emit and emit_to send a payload to listeners. Each
 * path answers the resolver once.
 */
#include "bridge/event_plugin.h"

#include <string>
#include <utility>

#include "bridge/command_args.h"

namespace cvn::bridge {
namespace {

// The event name, checked against the naming rule.
Result<std::string> event_name(const CommandArgs& args) {
    auto event = args.required<std::string>("event");
    if (!event) return event;
    if (auto ok = check_event_name(*event); !ok) return std::unexpected(ok.error());
    return event;
}

// The payload of an emission: null when absent.
Result<base::JsonValue> payload(const CommandArgs& args) {
    // Any JSON value decodes as itself, so this fails only when the arguments as a whole cannot be
    // read, as with a raw-bytes payload.
    auto value = args.optional<base::JsonValue>("payload");
    if (!value) return std::unexpected(value.error());
    return value->value_or(base::JsonValue(nullptr));
}

void listen(EventSystem& events, Invocation invocation, Resolver resolver) {
    // args keeps a view of the command and a pointer to the payload, so invocation must not be
    // moved from while args is in use.
    const CommandArgs args(invocation.command, invocation.request.payload);
    auto event = event_name(args);
    if (!event) return resolver.reject(event.error().message);
    auto target = args.optional<EventTarget>("target");
    if (!target) return resolver.reject(target.error().message);
    auto handler = args.required<std::uint32_t>("handler");
    if (!handler) return resolver.reject(handler.error().message);
    const EventTarget listened = target->value_or(EventTarget{});
    // The event and target go in as copies because the script below needs them again. add can
    // still refuse, for an unreachable page or a document with too many listeners, and then no
    // script is sent.
    auto id = events.listeners().add(*event, listened,
                                     ListenerPage{invocation.page, invocation.window_label, invocation.webview_label});
    if (!id) return resolver.reject(id.error().message);
    // Sent before the answer, so the record is in the store before anything is emitted to it.
    invocation.page.send(listen_script(*event, *id, listened, *handler));
    // A double holds every 32-bit identifier exactly, so the page can pass this number back as
    // eventId.
    resolver.resolve(base::JsonValue(static_cast<double>(*id)));
}

void unlisten(EventSystem& events, Invocation invocation, Resolver resolver) {
    const CommandArgs args(invocation.command, invocation.request.payload);
    auto event = event_name(args);
    if (!event) return resolver.reject(event.error().message);
    auto id = args.required<std::uint32_t>("eventId");
    if (!id) return resolver.reject(id.error().message);
    // Only the document that added a listener removes it; anything else changes nothing.
    (void)events.listeners().remove(*event, *id, invocation.page);
    resolver.resolve(base::JsonValue(nullptr));
}

void emit(EventSystem& events, Invocation invocation, Resolver resolver) {
    const CommandArgs args(invocation.command, invocation.request.payload);
    auto event = event_name(args);
    if (!event) return resolver.reject(event.error().message);
    auto value = payload(args);
    if (!value) return resolver.reject(value.error().message);
    events.emit(*event, *value);
    resolver.resolve(base::JsonValue(nullptr));
}

void emit_to(EventSystem& events, Invocation invocation, Resolver resolver) {
    const CommandArgs args(invocation.command, invocation.request.payload);
    // The target is read before the event name, so when both are bad the target's error is the one
    // reported.
    auto target = args.required<EventTarget>("target");
    if (!target) return resolver.reject(target.error().message);
    auto event = event_name(args);
    if (!event) return resolver.reject(event.error().message);
    auto value = payload(args);
    if (!value) return resolver.reject(value.error().message);
    events.emit_to(*target, *event, *value);
    resolver.resolve(base::JsonValue(nullptr));
}

}  // namespace

Plugin event_plugin(std::shared_ptr<EventSystem> events) {
    // Adapts a plain function to the plugin's handler form. Each handler holds its own shared
    // pointer, so the reference given to run stays valid for the whole call.
    const auto command = [events](void (*run)(EventSystem&, Invocation, Resolver)) {
        return [events, run](Invocation invocation, Resolver resolver) {
            run(*events, std::move(invocation), std::move(resolver));
        };
    };
    return Plugin("event", {{"listen", command(listen)},
                            {"unlisten", command(unlisten)},
                            {"emit", command(emit)},
                            {"emit_to", command(emit_to)}});
}

}  // namespace cvn::bridge
