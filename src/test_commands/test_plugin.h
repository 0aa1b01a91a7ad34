#pragma once
// Commands for the end-to-end tests, built into the program only with the test switch
// (CVN_TEST_CAPABILITY) and granted only to the service's /__test/ pages: a test page drives with
// them what the product has no command for, such as a channel that streams what the page asks.

#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/channel.h"
#include "bridge/plugin.h"
#include "platform/backend.h"

namespace cvn::test_commands {

inline constexpr std::string_view kTestPluginName = "cvn_test";

// "plugin:cvn_test|..." with
//   stream {channel, messages, order?, end?, hold?, thread?}: sends `messages` on the channel, then
//     the end marker unless `end` is false, and answers {held: [...]}, the identifiers the calling
//     document has waiting in the store right after. A message is {json: value}, {jsonBytes: n} (a
//     JSON string whose text is n bytes) or {bytes: n} (n raw bytes), with `lost: true` to drop its
//     stored data as soon as it is sent. `order` (indexes) writes each message's script itself and
//     sends them in that order; `hold` keeps the stream until `flush`; `thread` sends from a thread
//     of its own, as a command that streams would, and answers at once.
//   stash {channel, message}: holds the message's data in the store for the calling document
//     without telling it, and answers its identifier (text).
//   held {}: {bytes: what the store holds in all, ids: the calling document's identifiers}.
//   flush {}: sends every held stream, to whichever document it belongs to; answers how many.
//   notifications_waiting {}: how many shown notifications the desktop notifier still keeps for
//     an outcome.
class TestPlugin {
public:
    // `backend` (kept, may be null) answers what the notifier keeps.
    explicit TestPlugin(platform::Backend* backend = nullptr);
    TestPlugin(const TestPlugin&) = delete;
    TestPlugin& operator=(const TestPlugin&) = delete;

    const bridge::Plugin* plugin() const { return &plugin_; }

private:
    struct Message {
        bridge::InvokeBody data;
        bool lost = false;
    };
    struct HeldStream {
        bridge::Channel channel;
        std::vector<Message> messages;
        bool end = true;
        bridge::PageHandle page;  // the document that asked for the stream
        std::shared_ptr<bridge::ChannelStore> store;
    };

    static void send_all(HeldStream& held);
    void stream(bridge::Invocation invocation, bridge::Resolver resolver);
    void flush(bridge::Invocation invocation, bridge::Resolver resolver);

    std::mutex mutex_;
    std::vector<HeldStream> held_;
    std::vector<std::jthread> senders_;  // joined before the rest goes
    bridge::Plugin plugin_;
};

}  // namespace cvn::test_commands
