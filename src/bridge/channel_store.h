#pragma once
// Channel data too large to write into a script, held until the document it was sent to fetches
// it. An entry belongs to one document: no other document, frame or web view can fetch it, and it
// goes when that document does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "bridge/invocation.h"
#include "bridge/invoke_request.h"

namespace cvn::bridge {

// What the store holds at most, together: as much as the bodies of one web view's requests may.
// A channel that streams past it loses its own oldest entries, not another channel's.
inline constexpr std::size_t kChannelStoreLimit = std::size_t{256} * 1024 * 1024;

// Fills its argument with cryptographically secure random bytes, or fails. Safe from any thread.
using RandomSource = std::function<Result<void>(std::span<std::uint8_t>)>;

// Safe from any thread except where a function says otherwise.
class ChannelStore {
public:
    explicit ChannelStore(RandomSource random, std::size_t limit = kChannelStoreLimit)
        : random_(std::move(random)), limit_(limit) {}

    // Holds `data` (`size` bytes as sent) for `channel` of the document `owner`, under a new random
    // identifier, which the page fetches it by. When the store would go past its limit, the oldest
    // entries of the same channel give way; data that still does not fit is not held, and its fetch
    // finds nothing. Fails, and leaves `data` alone, only when no identifier can be drawn.
    Result<std::uint64_t> put(const PageHandle& owner, std::uint32_t channel, InvokeBody&& data, std::size_t size);

    // Main thread. The data held under `id`, taken out, when `fetcher` is the document it was sent
    // to; nothing otherwise, and then the entry stays for its own document. Whatever belongs to
    // documents that are gone is dropped on the way.
    std::optional<InvokeBody> take(std::uint64_t id, const PageHandle& fetcher);

    // Drops what `channel` of `owner` still holds.
    void drop_channel(const PageHandle& owner, std::uint32_t channel);

    // The bytes held in all.
    std::size_t bytes() const;
    // The identifiers held for `owner`, oldest first.
    std::vector<std::uint64_t> held(const PageHandle& owner) const;

private:
    struct Entry {
        std::uint64_t id;
        std::uint32_t channel;
        std::size_t size;
        InvokeBody data;
    };
    // One document's entries, oldest first. Few documents have data waiting at once, and a
    // document fetches its data in the order sent, so plain sequences are searched.
    struct Owner {
        PageHandle page;
        std::deque<Entry> entries;
    };

    Owner* find_owner(const PageHandle& page);
    const Owner* find_owner(const PageHandle& page) const;
    void make_room(Owner& owner, std::uint32_t channel, std::size_t size);
    void remove_empty_owners();

    RandomSource random_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::vector<Owner> owners_;
    std::size_t bytes_ = 0;
};

}  // namespace cvn::bridge
