#pragma once
// The services built into the bridge: windows, web views, menus, the tray, paths, the application,
// images, resources and events, which the page API calls but the capability grants none of, and
// the channel-data fetch.

#include <memory>
#include <string_view>
#include <vector>

#include "bridge/command_service.h"

namespace cvn::bridge {

inline constexpr std::string_view kChannelIdHeader = "Cvn-Channel-Id";
inline constexpr std::string_view kMissingChannelIdText = "missing channel id header";
inline constexpr std::string_view kChannelDataNotFoundText = "data not found";

// A built-in service that knows its command names; none of them runs in this system.
class BuiltinService final : public CommandService {
public:
    BuiltinService(std::string_view name, std::vector<std::string_view> commands)
        : name_(name), commands_(std::move(commands)) {}
    std::string_view name() const { return name_; }
    bool handles(std::string_view command) const override;
    void invoke(Invocation invocation, Resolver resolver) override;

private:
    std::string_view name_;
    std::vector<std::string_view> commands_;
};

// Answers the page's fetch of large channel data. Nothing is stored yet: no command streams data
// that large.
class ChannelService final : public CommandService {
public:
    bool handles(std::string_view command) const override { return command == "fetch"; }
    void invoke(Invocation invocation, Resolver resolver) override;
};

struct BuiltinServices {
    std::vector<std::unique_ptr<BuiltinService>> services;
    ChannelService channel;

    BuiltinServices();
    CommandService* find(std::string_view name);
};

}  // namespace cvn::bridge
