/*
 * Sends a numbered stream of messages to a page callback. Each message first claims an index, then
 * takes one of three routes: written into the script if small, put in the store with a script that
 * fetches it, or written in whole whatever its size. Copies of a channel share a mutex-guarded
 * state with the next index and the end flags. Every script is posted with the same handler, which
 * ends the channel and drops its stored data once the document is found gone.
 */
#include "bridge/channel.h"

#include <functional>
#include <utility>

#include "base/decimal.h"
#include "bridge/callback_script.h"
#include "bridge/channel_plugin.h"
#include "bridge/command_id.h"

namespace cvn::bridge {
namespace {

constexpr std::string_view kRunCallback = "window.__CVN_BRIDGE__.runCallback(";

// Leaves both the call and the object literal open; whoever uses it must close them with " })".
std::string callback_head(std::uint32_t channel) {
    std::string out(kRunCallback);
    out += std::to_string(channel);
    out += ", { ";
    return out;
}

}  // namespace

// "__CHANNEL__:7" gives identifier 7. "__CHANNEL__:07" fails for its leading zero, and
// "__CHANNEL__:4294967296" because it doesn't fit in 32 bits.
Result<ChannelArg> parse_channel(std::string_view text) {
    if (!text.starts_with(kChannelPrefix)) return fail(std::string(kInvalidChannelText));
    const auto id = base::parse_canonical_decimal<std::uint32_t>(text.substr(kChannelPrefix.size()));
    if (!id) return fail(std::string(kInvalidChannelText));
    return ChannelArg{*id};
}

// `out` is written only on success; after a failure it still has its old value.
Result<void> decode_arg(const base::JsonValue& value, ChannelArg& out) {
    if (!value.is_string()) return fail(std::string(kInvalidChannelText));
    auto channel = parse_channel(value.as_string());
    if (!channel) return std::unexpected(channel.error());
    out = *channel;
    return {};
}

// `expression` is inserted as it stands, so it must already be valid JavaScript.
std::string channel_message_script(std::uint32_t channel, std::uint64_t index, std::string_view expression) {
    std::string out = callback_head(channel);
    out.reserve(out.size() + expression.size() + 40);
    out += "message: ";
    out += expression;
    out += ", index: ";
    out += std::to_string(index);
    out += " })";
    return out;
}

std::string channel_end_script(std::uint32_t channel, std::uint64_t index) {
    return callback_head(channel) + "end: true, index: " + std::to_string(index) + " })";
}

// Success and failure both call the callback with the same index, so a failed fetch leaves no gap
// in the sequence for the page to wait on.
std::string channel_fetch_script(std::uint32_t channel, std::uint64_t index, std::uint64_t data_id) {
    const std::string head = callback_head(channel);
    const std::string at = std::to_string(index);
    return "window.__CVN_BRIDGE__.invoke('" + std::string(kChannelFetchCommand) + "', null, { headers: { '" +
           std::string(kChannelIdHeader) + "': '" + std::to_string(data_id) + "' } }).then(message => " + head +
           "message: message, index: " + at + " }), failure => { console.error(failure); " + head +
           "skip: true, index: " + at + " }); })";
}

// The limits are compared differently: 1023 raw bytes are inlined and 1024 are not, while JSON is
// inlined up to and including 8191 bytes. That is below the JSON.parse threshold of 10240, so JSON
// written here uses JSON.parse only for a "__proto__" text.
std::optional<std::string> small_message_expression(const InvokeBody& data, std::string_view json) {
    if (const auto* bytes = std::get_if<Bytes>(&data)) {
        if (bytes->size() >= kChannelInlineBytesLimit) return std::nullopt;
        return value_expression(data);
    }
    if (json.size() > kChannelInlineJsonLimit) return std::nullopt;
    return json_expression(std::get<base::JsonValue>(data), json);
}

std::string inline_message_expression(const InvokeBody& data, std::string_view json) {
    if (std::holds_alternative<Bytes>(data)) return value_expression(data);
    return "JSON.parse(" + single_quoted_literal(json) + ")";
}

// The handler captures copies of the page, store and state, not `this`, so it still works after
// this channel object is destroyed.
Channel::Channel(PageHandle page, std::uint32_t id, std::shared_ptr<ChannelStore> store)
    : page_(std::move(page)), id_(id), store_(std::move(store)), state_(std::make_shared<State>()) {
    // A channel whose document is gone sends nothing more and lets its data go.
    if_gone_ = std::make_shared<const std::function<void()>>([page = page_, id = id_, store = store_, state = state_] {
        {
            const std::lock_guard lock(state->mutex);
            state->ended = true;
            // Many messages share this handler, and the exchange lets only the first call go on to
            // drop the data.
            if (std::exchange(state->gone, true)) return;
        }
        // Called after the lock is released, so the store never runs under the state's mutex.
        if (store) store->drop_channel(page, id);
    });
}

bool Channel::ended() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ended;
}

// The check and the increment share one lock, so two threads can't get the same index and none is
// given out after the end marker's.
std::optional<std::uint64_t> Channel::next_index() {
    const std::lock_guard lock(state_->mutex);
    if (state_->ended) return std::nullopt;
    return state_->next++;
}

void Channel::post(std::string script) const { page_.send(std::move(script), if_gone_); }

bool Channel::send(base::JsonValue message) {
    // The text has to be written before `message` is moved away on the next line.
    std::string json = base::to_json(message);
    return deliver(std::move(message), std::move(json));
}

bool Channel::send_bytes(Bytes bytes) { return deliver(std::move(bytes), {}); }

bool Channel::deliver(InvokeBody data, std::string json) {
    // Once an index is claimed, a script carrying it must be posted on every route, or the page
    // would hold back the messages after it.
    const auto index = next_index();
    if (!index) return false;
    if (auto expression = small_message_expression(data, json)) {
        post(channel_message_script(id_, *index, *expression));
        return true;
    }
    // A document on postMessage may not reach the scheme the fetch goes by, so it gets the data in
    // the script itself; so does any document when no identifier can be drawn.
    if (page_.transport() == Transport::scheme && store_) {
        // Measured before `data` is moved into the store.
        const std::size_t size = std::holds_alternative<Bytes>(data) ? std::get<Bytes>(data).size() : json.size();
        if (auto data_id = store_->put(page_, id_, std::move(data), size)) {
            post(channel_fetch_script(id_, *index, *data_id));
            return true;
        }
    }
    post(channel_message_script(id_, *index, inline_message_expression(data, json)));
    return true;
}

// The flag and the index are set under one lock, so the marker gets the last index: after messages
// 0, 1 and 2 it is 3. A second call, or one after the document is gone, sends nothing.
void Channel::end() {
    std::uint64_t index = 0;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->ended) return;
        state_->ended = true;
        index = state_->next++;
    }
    // Posted outside the lock because the handler passed along takes the same mutex, which can't
    // be locked twice by one thread.
    post(channel_end_script(id_, index));
}

}  // namespace cvn::bridge
