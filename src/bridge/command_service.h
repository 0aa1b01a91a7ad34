#pragma once
// What a service offers the bridge: the commands it handles and a way to run one.

#include <string>
#include <string_view>

#include "bridge/invoke_request.h"
#include "bridge/request_gate.h"
#include "bridge/resolver.h"

namespace cvn::bridge {

// One request that passed the gate, as the command sees it.
struct Invocation {
    InvokeRequest request;
    std::string service;
    std::string command;  // without the service part
    std::string window_label;
    std::string webview_label;
    ResolvedEntries entries;  // the allowed entries that matched; point into the configuration
};

class CommandService {
public:
    virtual ~CommandService() = default;
    virtual bool handles(std::string_view command) const = 0;
    // Main thread. The command answers through `resolver` exactly once, now or later from any thread.
    virtual void invoke(Invocation invocation, Resolver resolver) = 0;
};

}  // namespace cvn::bridge
