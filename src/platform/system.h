#pragma once
// Process-level facilities of the operating system that the core calls directly.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/error.h"
#include "platform/event_loop.h"
#include "platform/image.h"

namespace cvn::platform {

// Runs `work` on a new thread with the given name and stack size and waits for it to finish.
Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work);

// Name of the calling thread, for diagnostics.
std::string current_thread_name();

// The desktop's large-icon size in pixels, or 0 when the desktop does not say.
int large_icon_metric();

// One stored square icon image: its side in pixels and its PNG bytes.
struct IconImage {
    int size = 0;
    std::string_view png;
};

// A square icon of `size` pixels from the smallest stored image at least that large, else the
// largest; only that image is decoded.
Result<RgbaImage> load_icon(std::span<const IconImage> images, int size);

// Initialises the toolkit on the calling (main) thread and returns its event loop.
Result<std::unique_ptr<EventLoop>> create_event_loop();

}  // namespace cvn::platform
