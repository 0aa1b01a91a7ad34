#pragma once
// What the core needs from a native window and the web view it hosts. Every operation runs on the
// main thread and reports failure as a value; callers in the shell discard those values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/error.h"
#include "platform/drag_drop_event.h"

namespace cvn::platform {

class WebView {
public:
    virtual ~WebView() = default;
    virtual std::string_view label() const = 0;
    // The current top-level document: a number that changes whenever another document commits.
    virtual std::uint64_t document() const = 0;
    // The current top-level document's URL as the engine shows it (the page's history changes
    // it); empty when not known.
    virtual std::string url() const { return {}; }
    // Runs a script in the current top-level document; no result is read back.
    virtual Result<void> evaluate_script(std::string_view script) = 0;
};

// `quit_requested`: the person asked the window to end the program (its quit key).
enum class WindowEventKind {
    close_requested,
    resized,
    moved,
    destroyed,
    focus_changed,
    scale_factor_changed,
    theme_changed,
    drag_drop,
    quit_requested
};

// Sizes and positions in physical pixels: logical ones times the scale factor.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct FocusChange {
    bool focused = false;
};
struct ScaleChange {
    double scale_factor = 1;
    PhysicalSize size;  // the window's, at the new scale
};
enum class Theme { light, dark };

// Handed to the window-event hook. A close request can be vetoed; the veto travels back to the
// toolkit through the event itself. What the event carries depends on its kind: a size for
// resized, a position for moved, and so on; nothing for close_requested, quit_requested and
// destroyed.
class WindowEvent {
public:
    using Data = std::variant<std::monostate, PhysicalSize, PhysicalPosition, FocusChange, ScaleChange, Theme,
                              platform::DragDropEvent>;
    explicit WindowEvent(WindowEventKind kind, Data data = {}) : kind_(kind), data_(std::move(data)) {}
    WindowEventKind kind() const { return kind_; }
    const Data& data() const { return data_; }
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    WindowEventKind kind_;
    Data data_;
    bool close_prevented_ = false;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string_view label() const = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    // The desktop's leave to raise the window, handed over with a click on something of ours that
    // it showed (a notification); the next `set_focus` uses it. Ignored where a desktop has none.
    virtual void use_activation_token(std::string_view /*token*/) {}
    // The hosted web view, or null once the page has closed it.
    virtual WebView* web_view() = 0;
    // Gives up what the window holds (the web view among it) and hides it; part of the exit clean-up.
    virtual void release() = 0;
};

}  // namespace cvn::platform
