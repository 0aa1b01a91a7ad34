/*
 * Turns the platform's window events into prefixed, JSON-carrying events for pages and hands them
 * to the event system. A window event is first mapped to a name, payload and target; if the
 * mapping yields nothing, nothing is emitted. Changes to the window itself are addressed by the
 * window's label, drags by the web view's. The two creation events are built apart from that
 * mapping and returned to the caller, in the form the second emit overload takes. No state is kept
 * between calls.
 */
#include "bridge/builtin_events.h"

#include <variant>

namespace cvn::bridge {
namespace {

using base::JsonObject;
using base::JsonValue;
using Kind = platform::WindowEventKind;

std::string builtin(std::string_view name) { return std::string(kBuiltinEventPrefix) + std::string(name); }

JsonValue size_json(const platform::PhysicalSize& size) {
    return JsonValue(JsonObject{{"width", JsonValue(static_cast<double>(size.width))},
                                {"height", JsonValue(static_cast<double>(size.height))}});
}

// A double holds every 32-bit integer exactly, so coordinates, negative ones included, lose
// nothing in the conversion.
JsonValue position_json(int x, int y) {
    return JsonValue(JsonObject{{"x", JsonValue(static_cast<double>(x))}, {"y", JsonValue(static_cast<double>(y))}});
}

// Keeps the given order; no paths makes an empty array, not null.
JsonValue paths_json(const std::vector<std::string>& paths) {
    base::JsonArray list;
    for (const std::string& path : paths) list.emplace_back(path);
    return JsonValue(std::move(list));
}

// Only enter and drop list the paths; over carries the position alone, and leave has a null
// payload. One case runs per call, so each may move `target` away.
std::optional<BuiltinEvent> drag_event(const platform::DragDropEvent& drag, EventTarget target) {
    const JsonValue position = position_json(drag.x, drag.y);
    switch (drag.kind) {
        case platform::DragDropKind::enter:
            return BuiltinEvent{builtin("drag-enter"),
                                JsonValue(JsonObject{{"paths", paths_json(drag.paths)}, {"position", position}}),
                                std::move(target)};
        case platform::DragDropKind::over:
            return BuiltinEvent{builtin("drag-over"), JsonValue(JsonObject{{"position", position}}), std::move(target)};
        case platform::DragDropKind::drop:
            return BuiltinEvent{builtin("drag-drop"),
                                JsonValue(JsonObject{{"paths", paths_json(drag.paths)}, {"position", position}}),
                                std::move(target)};
        case platform::DragDropKind::leave:
            return BuiltinEvent{builtin("drag-leave"), JsonValue(nullptr), std::move(target)};
    }
    // Reached only when the kind holds a value outside the cases above. With no default label, a
    // compiler that checks switches can point out a new kind.
    return std::nullopt;
}

}  // namespace

std::optional<BuiltinEvent> builtin_event(std::string_view window_label, std::string_view webview_label,
                                          const platform::WindowEvent& event) {
    const EventTarget window{EventTarget::Kind::window, std::string(window_label)};
    const auto& data = event.data();
    // Takes the name without its prefix and copies the window target into the event.
    const auto to_window = [&](std::string_view name, JsonValue payload) {
        return std::optional<BuiltinEvent>(BuiltinEvent{builtin(name), std::move(payload), window});
    };
    // The kind and the data are read separately, so each case that needs data asks for its
    // alternative with get_if. A mismatch then falls through to the empty result, where std::get
    // would throw.
    switch (event.kind()) {
        case Kind::close_requested:
            return to_window("close-requested", JsonValue(nullptr));
        case Kind::destroyed:
            return to_window("destroyed", JsonValue(nullptr));
        case Kind::resized:
            if (const auto* size = std::get_if<platform::PhysicalSize>(&data)) {
                // A window of 800 by 600 gives {"width": 800, "height": 600}.
                return to_window("resize", size_json(*size));
            }
            break;
        case Kind::moved:
            if (const auto* at = std::get_if<platform::PhysicalPosition>(&data)) {
                return to_window("move", position_json(at->x, at->y));
            }
            break;
        case Kind::focus_changed:
            if (const auto* focus = std::get_if<platform::FocusChange>(&data)) {
                // One platform kind becomes two event names; the name tells the whole change, so
                // the payload is null.
                return to_window(focus->focused ? "focus" : "blur", JsonValue(nullptr));
            }
            break;
        case Kind::scale_factor_changed:
            if (const auto* scale = std::get_if<platform::ScaleChange>(&data)) {
                // The size travels with the new factor, so a listener gets both from one event.
                return to_window("scale-change", JsonValue(JsonObject{{"scaleFactor", JsonValue(scale->scale_factor)},
                                                                      {"size", size_json(scale->size)}}));
            }
            break;
        case Kind::theme_changed:
            if (const auto* theme = std::get_if<platform::Theme>(&data)) {
                // Every theme value other than dark is reported as "light".
                return to_window("theme-changed", JsonValue(*theme == platform::Theme::dark ? "dark" : "light"));
            }
            break;
        case Kind::quit_requested:
            break;  // the program ends; the page is told nothing
        case Kind::drag_drop:
            if (const auto* drag = std::get_if<platform::DragDropEvent>(&data)) {
                // Built without to_window, because that would address the event to the window's
                // label instead of the web view's.
                return drag_event(*drag, EventTarget{EventTarget::Kind::webview, std::string(webview_label)});
            }
            break;
    }
    return std::nullopt;
}

// The label goes in the payload and the target stays default-constructed, so the label names what
// was created rather than who is to receive the event. The same holds for webview_created.
BuiltinEvent window_created(std::string_view label) {
    return BuiltinEvent{builtin("window-created"), JsonValue(JsonObject{{"label", JsonValue(std::string(label))}}),
                        EventTarget{}};
}

BuiltinEvent webview_created(std::string_view label) {
    return BuiltinEvent{builtin("webview-created"), JsonValue(JsonObject{{"label", JsonValue(std::string(label))}}),
                        EventTarget{}};
}

void emit_builtin(const EventSystem& events, std::string_view window_label, std::string_view webview_label,
                  const platform::WindowEvent& event) {
    // The inner call has two arguments and so picks the overload below; an event with no
    // counterpart for pages, such as a quit request, ends here silently.
    if (auto made = builtin_event(window_label, webview_label, event)) emit_builtin(events, *made);
}

void emit_builtin(const EventSystem& events, const BuiltinEvent& event) {
    events.emit_to(event.target, event.name, event.payload);
}

}  // namespace cvn::bridge
