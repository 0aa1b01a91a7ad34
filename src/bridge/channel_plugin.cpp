/*
 * Answers one command by taking channel data out of the store under the identifier in a request
 * header and handing it to the resolver. Each path through fetch answers exactly once, with the
 * data or with a rejection.
 */
#include "bridge/channel_plugin.h"

#include <optional>
#include <string>

#include "base/decimal.h"
#include "bridge/channel_store.h"

namespace cvn::bridge {
namespace {

void fetch(Invocation invocation, Resolver resolver) {
    const std::string* header = find_header(invocation.request.headers, kChannelIdHeader);
    if (header == nullptr) {
        resolver.reject(std::string(kMissingChannelIdText));
        return;
    }
    // The form the channel's script writes; anything else names no data.
    const auto id = base::parse_canonical_decimal<std::uint64_t>(*header);
    std::optional<InvokeBody> data;
    if (id && invocation.channels) data = invocation.channels->take(*id, invocation.page);
    // An unreadable identifier, an absent store and an entry held for another document all get the
    // same answer.
    if (!data) {
        resolver.reject(std::string(kChannelDataNotFoundText));
        return;
    }
    if (auto* bytes = std::get_if<Bytes>(&*data)) {
        resolver.resolve_bytes(std::move(*bytes));
    } else {
        resolver.resolve(std::move(std::get<base::JsonValue>(*data)));
    }
}

}  // namespace

Plugin channel_plugin() { return Plugin(kChannelPlugin, {{"fetch", fetch}}); }

}  // namespace cvn::bridge
