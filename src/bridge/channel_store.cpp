/*
 * Keeps data per document under random identifiers and hands each piece out once. put draws an
 * identifier, drops older entries of the same channel if space is short and appends the new one;
 * take finds the entry through its owner, moves the data out and erases it. The mutex guards the
 * owner list and bytes_, which must equal the summed sizes of the entries held, so insertions and
 * removals adjust it. The private helpers do not lock, so their callers must already hold the
 * mutex.
 */
#include "bridge/channel_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace cvn::bridge {
namespace {

// The one document the data was sent to: the same load of the same web view, asking from its top
// frame, with the same origin.
bool owns(const PageHandle& owner, const PageHandle& page) {
    return owner.same_document(page) && page.top_frame() && page.origin() == owner.origin();
}

Result<std::uint64_t> draw_id(const RandomSource& random) {
    if (!random) return fail("no random source for channel data identifiers");
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    if (auto ok = random(bytes); !ok) return std::unexpected(ok.error());
    return std::bit_cast<std::uint64_t>(bytes);
}

}  // namespace

ChannelStore::Owner* ChannelStore::find_owner(const PageHandle& page) {
    const auto it = std::find_if(owners_.begin(), owners_.end(), [&](const Owner& o) { return owns(o.page, page); });
    return it == owners_.end() ? nullptr : &*it;
}

const ChannelStore::Owner* ChannelStore::find_owner(const PageHandle& page) const {
    const auto it = std::find_if(owners_.begin(), owners_.end(), [&](const Owner& o) { return owns(o.page, page); });
    return it == owners_.end() ? nullptr : &*it;
}

// Call this only after the last use of an Owner pointer, since erasing shifts the vector's
// elements.
void ChannelStore::remove_empty_owners() {
    std::erase_if(owners_, [](const Owner& o) { return o.entries.empty(); });
}

// Walks from the oldest entry, steps over other channels and stops as soon as size fits. put has
// already checked that this channel can free enough.
void ChannelStore::make_room(Owner& owner, std::uint32_t channel, std::size_t size) {
    for (auto it = owner.entries.begin(); it != owner.entries.end() && bytes_ + size > limit_;) {
        if (it->channel != channel) {
            ++it;
            continue;
        }
        bytes_ -= it->size;
        it = owner.entries.erase(it);
    }
}

Result<std::uint64_t> ChannelStore::put(const PageHandle& owner, std::uint32_t channel, InvokeBody&& data,
                                        std::size_t size) {
    // Drawn before the frame check, so a call for an inner frame also returns an identifier,
    // though nothing is held under it.
    auto id = draw_id(random_);
    if (!id) return std::unexpected(id.error());
    // A frame inside the page never gets the script that would fetch it.
    if (!owner.top_frame()) return *id;

    const std::lock_guard lock(mutex_);
    Owner* held = find_owner(owner);
    // Identifiers are only ever looked up within their own document, so they need only be unique there.
    while (held != nullptr &&
           std::any_of(held->entries.begin(), held->entries.end(), [&](const Entry& e) { return e.id == *id; })) {
        id = draw_id(random_);
        // data has not been moved from yet, so a failed redraw leaves it with the caller.
        if (!id) return std::unexpected(id.error());
    }
    // Counts what this channel alone could free. The sum is part of bytes_, and size is compared
    // with limit_ first, so neither subtraction below wraps. With a limit of 100 and 90 bytes
    // held, 40 of them this channel's, the others keep 50: a new entry of 50 is held, one of 51 is
    // not.
    std::size_t channel_bytes = 0;
    if (held != nullptr) {
        for (const Entry& e : held->entries) {
            if (e.channel == channel) channel_bytes += e.size;
        }
    }
    // What would not fit even with the channel's older entries gone is not held, and they stay.
    if (size > limit_ || bytes_ - channel_bytes > limit_ - size) return *id;
    if (held == nullptr) {
        owners_.push_back(Owner{owner, {}});
        held = &owners_.back();
    }
    make_room(*held, channel, size);
    held->entries.push_back(Entry{*id, channel, size, std::move(data)});
    bytes_ += size;
    return *id;
}

std::optional<InvokeBody> ChannelStore::take(std::uint64_t id, const PageHandle& fetcher) {
    const std::lock_guard lock(mutex_);
    // Unreachable owners are only emptied here; the sweep before the return removes them, so the
    // vector does not change during the loop.
    for (Owner& owner : owners_) {
        if (owner.page.reachable()) continue;
        for (const Entry& e : owner.entries) bytes_ -= e.size;
        owner.entries.clear();
    }
    std::optional<InvokeBody> found;
    if (Owner* owner = find_owner(fetcher)) {
        const auto it =
            std::find_if(owner->entries.begin(), owner->entries.end(), [&](const Entry& e) { return e.id == id; });
        if (it != owner->entries.end()) {
            found = std::move(it->data);
            bytes_ -= it->size;
            owner->entries.erase(it);
        }
    }
    remove_empty_owners();
    return found;
}

void ChannelStore::drop_channel(const PageHandle& owner, std::uint32_t channel) {
    const std::lock_guard lock(mutex_);
    Owner* held = find_owner(owner);
    if (held == nullptr) return;
    // The predicate also does the subtraction, which works because erase_if tests each entry
    // exactly once.
    std::erase_if(held->entries, [&](const Entry& e) {
        if (e.channel != channel) return false;
        bytes_ -= e.size;
        return true;
    });
    remove_empty_owners();
}

std::size_t ChannelStore::bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<std::uint64_t> ChannelStore::held(const PageHandle& owner) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> ids;
    if (const Owner* found = find_owner(owner)) {
        for (const Entry& e : found->entries) ids.push_back(e.id);
    }
    return ids;
}

}  // namespace cvn::bridge
