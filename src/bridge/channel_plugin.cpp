#include "bridge/channel_plugin.h"

#include <charconv>
#include <optional>
#include <string>

#include "bridge/channel_store.h"

namespace cvn::bridge {
namespace {

// The decimal form the channel's own script writes; anything else names no data.
std::optional<std::uint64_t> data_id(std::string_view text) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

void fetch(Invocation invocation, Resolver resolver) {
    const std::string* header = find_header(invocation.request.headers, kChannelIdHeader);
    if (header == nullptr) {
        resolver.reject(std::string(kMissingChannelIdText));
        return;
    }
    const auto id = data_id(*header);
    std::optional<InvokeBody> data;
    if (id && invocation.channels) data = invocation.channels->take(*id, invocation.page);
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
