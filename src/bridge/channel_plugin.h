#pragma once
// The channel plugin: the page's fetch of channel data too large to send in a script. The one
// command the request gate never refuses; the store decides who gets what.

#include <string_view>

#include "bridge/plugin.h"

namespace cvn::bridge {

inline constexpr std::string_view kChannelPlugin = "__channel__";
inline constexpr std::string_view kChannelIdHeader = "Cvn-Channel-Id";
inline constexpr std::string_view kMissingChannelIdText = "missing channel id header";
inline constexpr std::string_view kChannelDataNotFoundText = "data not found";

// "fetch": the data held under the identifier in the channel-id header, answered as JSON or raw
// bytes as it was sent and taken out of the store, for the document it was sent to only.
Plugin channel_plugin();

}  // namespace cvn::bridge
