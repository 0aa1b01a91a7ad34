#pragma once
// What the core needs from a native window and the web view it hosts. Every operation runs on the
// main thread and reports failure as a value; callers in the shell discard those values.

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace cvn::platform {

class WebView {
public:
    virtual ~WebView() = default;
    virtual std::string_view label() const = 0;
    // The current top-level document: a number that changes whenever another document commits.
    virtual std::uint64_t document() const = 0;
    // Runs a script in the current top-level document; no result is read back.
    virtual Result<void> evaluate_script(std::string_view script) = 0;
};

enum class WindowEventKind { close_requested, resized, moved, destroyed, focus_changed, scale_factor_changed,
                             theme_changed, drag_drop };

// Handed to the window-event hook. A close request can be vetoed; the veto travels back to the
// toolkit through the event itself.
class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
    WindowEventKind kind() const { return kind_; }
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    WindowEventKind kind_;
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
    // The hosted web view, or null once the page has closed it.
    virtual WebView* web_view() = 0;
    // Gives up what the window holds (the web view among it) and hides it; part of the exit clean-up.
    virtual void release() = 0;
};

}  // namespace cvn::platform
