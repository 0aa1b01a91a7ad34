/*
 * Lets a page push chosen messages through a channel and look at what the channel store and the
 * notifier hold. The stream command checks its arguments before it sends anything, then takes one
 * of four routes: scripts written directly in a given order, a thread, a list kept for flush, or
 * sending at once. The last three share send_all. The held streams and the sender threads are
 * guarded by one mutex.
 */
#include "test_commands/test_plugin.h"

#include <algorithm>
#include <utility>

#include "bridge/command_args.h"

namespace cvn::test_commands {
namespace {

using base::JsonValue;
using bridge::Bytes;
using bridge::CommandArgs;
using bridge::InvokeBody;

// Large enough for any test, small enough that a page cannot make the test program run out of memory.
constexpr double kMaxMessageBytes = 64.0 * 1024 * 1024;
// Limits held_ and senders_ separately. Flush empties held_, but senders_ is not shortened, so
// there the limit counts threaded streams over the plugin's whole life.
constexpr std::size_t kMaxHeldStreams = 64;

// Raw bytes count by their length, JSON by the length of its serialised text.
std::size_t size_of(const InvokeBody& data) {
    if (const auto* bytes = std::get_if<Bytes>(&data)) return bytes->size();
    return base::to_json(std::get<JsonValue>(data)).size();
}

// The range is tested before the value is returned as a size, and a fraction is refused because it
// does not survive the cast: 2.5 comes back as 2. The largest size accepted is 67108864.
Result<std::size_t> count(const JsonValue& value, double least) {
    if (!value.is_number() || value.as_number().value < least || value.as_number().value > kMaxMessageBytes ||
        value.as_number().value != static_cast<double>(static_cast<std::size_t>(value.as_number().value))) {
        return fail("a size of " + std::to_string(static_cast<long long>(least)) + " to 64 MiB");
    }
    return static_cast<std::size_t>(value.as_number().value);
}

// The keys are tried in this order and the first one present decides, so a message with both
// "json" and "bytes" is sent as JSON.
Result<InvokeBody> data_of(const JsonValue& wanted) {
    if (const JsonValue* json = wanted.find("json")) return InvokeBody(*json);
    if (const JsonValue* json_bytes = wanted.find("jsonBytes")) {
        // The two quotes belong to the size, hence the minimum of 2: a size of 5 gives "xxx" in
        // quotes.
        auto size = count(*json_bytes, 2);
        if (!size) return std::unexpected(size.error());
        return InvokeBody(JsonValue(std::string(*size - 2, 'x')));
    }
    if (const JsonValue* bytes = wanted.find("bytes")) {
        auto size = count(*bytes, 0);
        if (!size) return std::unexpected(size.error());
        std::string data(*size, '\0');
        // The pattern repeats every 251 bytes, not every 256: byte 250 is 250, byte 251 is 0 and
        // byte 256 is 5. Data displaced by 256 bytes therefore does not match.
        for (std::size_t i = 0; i < *size; ++i) data[i] = static_cast<char>(i % 251);
        return InvokeBody(Bytes(std::move(data)));
    }
    return fail("a message is {json}, {jsonBytes} or {bytes}");
}

// The store pointer is used unchecked, so callers test it first. Identifiers go out as text
// because a JSON number read as a double cannot hold every 64-bit value exactly.
JsonValue held_ids(const bridge::Invocation& invocation) {
    base::JsonArray ids;
    for (std::uint64_t id : invocation.channels->held(invocation.page)) ids.emplace_back(std::to_string(id));
    return JsonValue(std::move(ids));
}

}  // namespace

// The stream and flush handlers capture this, so they are tied to the object's address and must
// not run after it is gone.
TestPlugin::TestPlugin(platform::Backend* backend)
    : plugin_(kTestPluginName,
              {
                  {"notifications_waiting",
                   [backend](bridge::Invocation, bridge::Resolver resolver) {
                       if (backend == nullptr) return resolver.reject("no backend");
                       resolver.resolve(JsonValue(static_cast<double>(backend->notifier().waiting())));
                   }},
                  {"stream", [this](bridge::Invocation i, bridge::Resolver r) { stream(std::move(i), std::move(r)); }},
                  {"flush", [this](bridge::Invocation i, bridge::Resolver r) { flush(std::move(i), std::move(r)); }},
                  {"stash",
                   [](bridge::Invocation invocation, bridge::Resolver resolver) {
                       const CommandArgs args(invocation.command, invocation.request.payload);
                       auto channel = args.required<bridge::ChannelArg>("channel");
                       if (!channel) return resolver.reject(channel.error().message);
                       auto wanted = args.required<JsonValue>("message");
                       if (!wanted) return resolver.reject(wanted.error().message);
                       auto data = data_of(*wanted);
                       if (!data)
                           return resolver.reject(bridge::invalid_args_text("stash", "message", data.error().message));
                       if (!invocation.channels) return resolver.reject("no channel store");
                       // Measured before the call, since the data is moved in that same call and
                       // the order in which arguments are evaluated is not fixed.
                       const std::size_t size = size_of(*data);
                       auto id = invocation.channels->put(invocation.page, channel->id, std::move(*data), size);
                       if (!id) return resolver.reject(id.error().message);
                       resolver.resolve(JsonValue(std::to_string(*id)));
                   }},
                  {"held",
                   [](bridge::Invocation invocation, bridge::Resolver resolver) {
                       if (!invocation.channels) return resolver.reject("no channel store");
                       resolver.resolve(JsonValue(base::JsonObject{
                           {"bytes", JsonValue(static_cast<double>(invocation.channels->bytes()))},
                           {"ids", held_ids(invocation)},
                       }));
                   }},
              }) {}

// Moves the data out of each message, so a stream can be sent only once. It takes no lock itself
// and runs on the thread of whoever calls it.
void TestPlugin::send_all(HeldStream& held) {
    for (Message& message : held.messages) {
        if (auto* bytes = std::get_if<Bytes>(&message.data)) {
            held.channel.send_bytes(std::move(*bytes));
        } else {
            held.channel.send(std::move(std::get<JsonValue>(message.data)));
        }
        // Gone before the page can fetch it, as the store's limit would have it.
        if (message.lost && held.store) {
            // Relies on the store listing the newest identifier last. An empty list leaves nothing
            // to drop.
            const auto ids = held.store->held(held.page);
            if (!ids.empty()) (void)held.store->take(ids.back(), held.page);
        }
    }
    if (held.end) held.channel.end();
}

// When several route options are given, order wins over thread, and thread over hold.
void TestPlugin::stream(bridge::Invocation invocation, bridge::Resolver resolver) {
    const CommandArgs args(invocation.command, invocation.request.payload);
    auto channel = args.required<bridge::ChannelArg>("channel");
    if (!channel) return resolver.reject(channel.error().message);
    auto wanted = args.required<JsonValue>("messages");
    if (!wanted) return resolver.reject(wanted.error().message);
    // The optional arguments have two layers: the outer one reports a value of the wrong kind, the
    // inner one is empty when the argument is absent and then takes its default.
    auto end = args.optional<bool>("end");
    if (!end) return resolver.reject(end.error().message);
    auto hold = args.optional<bool>("hold");
    if (!hold) return resolver.reject(hold.error().message);
    auto order = args.optional<JsonValue>("order");
    if (!order) return resolver.reject(order.error().message);
    auto thread = args.optional<bool>("thread");
    if (!thread) return resolver.reject(thread.error().message);
    if (!invocation.channels) return resolver.reject("no channel store");
    if (!wanted->is_array()) return resolver.reject(bridge::invalid_args_text("stream", "messages", "an array"));

    std::vector<Message> messages;
    for (const JsonValue& message : wanted->as_array()) {
        auto data = data_of(message);
        if (!data) return resolver.reject(bridge::invalid_args_text("stream", "messages", data.error().message));
        const JsonValue* lost = message.find("lost");
        // Only a literal true marks a message as lost; a number or text counts as false.
        messages.push_back(Message{std::move(*data), lost != nullptr && lost->is_bool() && lost->as_bool()});
    }

    if (*order) {
        // Each message's own script, sent in the order given: the page has to put them back in order.
        std::vector<std::size_t> indexes;
        if ((*order)->is_array()) {
            for (const JsonValue& index : (*order)->as_array()) {
                if (!index.is_number() || index.as_number().value < 0 ||
                    index.as_number().value >= static_cast<double>(messages.size())) {
                    // Stopping early leaves indexes short of the order's length, which the check
                    // after the loop turns into a rejection.
                    break;
                }
                indexes.push_back(static_cast<std::size_t>(index.as_number().value));
            }
        }
        // Both lengths are needed. With two messages, [0, 1, 5] stops at 5 with two good indexes,
        // and only the order's own length of 3 gives it away.
        if (indexes.size() != messages.size() || (*order)->as_array().size() != messages.size()) {
            return resolver.reject(bridge::invalid_args_text("stream", "order", "indexes of the messages"));
        }
        // Each script carries the message's place in the list, not its place in the sending: order
        // [1, 0] writes message 1 first, still numbered 1. The lost flag plays no part on this
        // route.
        for (std::size_t index : indexes) {
            const InvokeBody& data = messages[index].data;
            const std::string json =
                std::holds_alternative<Bytes>(data) ? "" : base::to_json(std::get<JsonValue>(data));
            const auto small = bridge::small_message_expression(data, json);
            invocation.page.send(bridge::channel_message_script(
                channel->id, index, small ? *small : bridge::inline_message_expression(data, json)));
        }
        // The end script is given the message count and follows all the messages.
        if (end->value_or(true)) invocation.page.send(bridge::channel_end_script(channel->id, messages.size()));
        return resolver.resolve(JsonValue(base::JsonObject{{"held", held_ids(invocation)}}));
    }

    // Page and store are copied, because the invocation is read again for the answer at the end.
    HeldStream held{bridge::Channel(invocation, *channel), std::move(messages), end->value_or(true), invocation.page,
                    invocation.channels};
    if (thread->value_or(false)) {
        // Taking data out of the store is for the main thread.
        if (std::any_of(held.messages.begin(), held.messages.end(), [](const Message& m) { return m.lost; })) {
            return resolver.reject(bridge::invalid_args_text("stream", "messages", "no lost message from a thread"));
        }
        // The lock covers both the check and the insertion, so two calls cannot both take the last
        // place.
        const std::lock_guard lock(mutex_);
        if (senders_.size() >= kMaxHeldStreams) return resolver.reject("too many streams");
        senders_.emplace_back([held = std::move(held)]() mutable { send_all(held); });
        // The thread may be anywhere in its sending by now, so the answer gives null instead of a
        // list.
        return resolver.resolve(JsonValue(base::JsonObject{{"held", JsonValue(nullptr)}}));
    }
    if (hold->value_or(false)) {
        const std::lock_guard lock(mutex_);
        if (held_.size() >= kMaxHeldStreams) return resolver.reject("too many held streams");
        held_.push_back(std::move(held));
        return resolver.resolve(JsonValue(base::JsonObject{{"held", JsonValue(base::JsonArray{})}}));
    }
    // Sending comes before the answer is built, so the list includes what this stream has just
    // left in the store.
    send_all(held);
    resolver.resolve(JsonValue(base::JsonObject{{"held", held_ids(invocation)}}));
}

// Streams go out in the order they were held, and a second flush with nothing new answers 0.
void TestPlugin::flush(bridge::Invocation /*invocation*/, bridge::Resolver resolver) {
    std::vector<HeldStream> streams;
    {
        // The list is swapped out under the lock and sent after it is released. Other calls need
        // not wait for the sending, and a stream held meanwhile stays for the next flush.
        const std::lock_guard lock(mutex_);
        streams.swap(held_);
    }
    for (HeldStream& held : streams) send_all(held);
    resolver.resolve(JsonValue(static_cast<double>(streams.size())));
}

}  // namespace cvn::test_commands
