#pragma once
// The event plugin's commands: listen, unlisten, emit and emit_to, on the event system.

#include <memory>

#include "bridge/events.h"
#include "bridge/plugin.h"

namespace cvn::bridge {

// The commands keep `events` alive.
Plugin event_plugin(std::shared_ptr<EventSystem> events);

}  // namespace cvn::bridge
