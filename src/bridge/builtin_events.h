#pragma once
// The events the native side emits by itself: what the windows and their web views report, under
// names that start with the built-in prefix. Window events go to the window, drags over a web view
// to the web view, and the creation of either to everyone.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "bridge/events.h"
#include "platform/window.h"

namespace cvn::bridge {

struct BuiltinEvent {
    std::string name;
    base::JsonValue payload;
    EventTarget target;
};

// What a window event of the window `window_label`, hosting the web view `webview_label`, is
// emitted as; nothing for a kind that carries other data than its own.
std::optional<BuiltinEvent> builtin_event(std::string_view window_label, std::string_view webview_label,
                                          const platform::WindowEvent& event);
BuiltinEvent window_created(std::string_view label);
BuiltinEvent webview_created(std::string_view label);

// Emits `event` if it makes a built-in event. Safe from any thread, as the event system is.
void emit_builtin(const EventSystem& events, std::string_view window_label, std::string_view webview_label,
                  const platform::WindowEvent& event);
void emit_builtin(const EventSystem& events, const BuiltinEvent& event);

}  // namespace cvn::bridge
