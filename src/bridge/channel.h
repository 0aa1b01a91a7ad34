#pragma once
// Channels: a command's stream of messages to the page after its answer. The page names a channel
// in a payload as "__CHANNEL__:<id>", the identifier of a callback it registered; each message is a
// call of that callback with an index counted from 0, and the page delivers them in index order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "bridge/channel_store.h"
#include "bridge/invocation.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view kInvalidChannelText =
    "expected a channel: \"__CHANNEL__:\" followed by a decimal unsigned 32-bit number";

// JSON of at most this many bytes, and raw data of fewer than this many, are written into the
// message's script; anything larger waits in the store for the page to fetch it.
inline constexpr std::size_t kChannelInlineJsonLimit = 8191;
inline constexpr std::size_t kChannelInlineBytesLimit = 1024;

// A channel as a command's argument: `args.required<ChannelArg>("on")`.
struct ChannelArg {
    std::uint32_t id = 0;
};
// Only the form the page writes: the prefix, then the identifier in decimal without leading zeros.
Result<ChannelArg> parse_channel(std::string_view text);
Result<void> decode_arg(const base::JsonValue& value, ChannelArg& out);

// The scripts of channel messages, as evaluated in the page.
// "window.__CVN_BRIDGE__.runCallback(<channel>, { message: <expression>, index: <index> })"
std::string channel_message_script(std::uint32_t channel, std::uint64_t index, std::string_view expression);
// "window.__CVN_BRIDGE__.runCallback(<channel>, { end: true, index: <index> })"
std::string channel_end_script(std::uint32_t channel, std::uint64_t index);
// Fetches the data held under `data_id` and hands it on as message `index`; a fetch that fails is
// written to the console and the message is skipped, so the messages after it still arrive.
std::string channel_fetch_script(std::uint32_t channel, std::uint64_t index, std::uint64_t data_id);

// The expression for a message written into its script: given only when the data is small enough
// (`json` is the value's text, for JSON data).
std::optional<std::string> small_message_expression(const InvokeBody& data, std::string_view json);
// The expression for data of any size written into the script, for a document that cannot fetch:
// JSON through JSON.parse of a string literal, raw bytes as an ArrayBuffer.
std::string inline_message_expression(const InvokeBody& data, std::string_view json);

// Sends messages to one channel of the document that made an invocation. Copies share one
// sequence of indexes. Safe from any thread; the messages are evaluated by the main thread, in the
// calling document only, and may arrive there out of order (the page puts them back in order).
// They go through the page handle's outbox, which runs what gathered in one script.
class Channel {
public:
    Channel(PageHandle page, std::uint32_t id, std::shared_ptr<ChannelStore> store);
    Channel(const Invocation& invocation, ChannelArg channel)
        : Channel(invocation.page, channel.id, invocation.channels) {}

    std::uint32_t id() const { return id_; }

    // False when nothing is sent any more: after `end`, or once a message found the document gone.
    bool send(base::JsonValue message);
    bool send_bytes(Bytes bytes);
    // The end marker, after which the page lets the channel go; nothing is sent after it.
    void end();
    bool ended() const;

private:
    struct State {
        std::mutex mutex;
        std::uint64_t next = 0;
        bool ended = false;
        bool gone = false;  // its document was found gone
    };

    bool deliver(InvokeBody data, std::string json);
    std::optional<std::uint64_t> next_index();
    void post(std::string script) const;

    PageHandle page_;
    std::uint32_t id_;
    std::shared_ptr<ChannelStore> store_;
    std::shared_ptr<State> state_;
    GoneHandler if_gone_;  // shared by every message sent
};

}  // namespace cvn::bridge
