#pragma once
// Everything the core needs from an operating system, reached through one object that the process
// entry makes (make_backend) and hands to the application builder. Nothing in the core calls the
// backend any other way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/event_loop.h"
#include "platform/file_manager.h"
#include "platform/image.h"
#include "platform/notifier.h"
#include "platform/single_instance.h"
#include "platform/tray_icon.h"
#include "platform/web_engine.h"

namespace cvn::platform {

// How the system writes file paths: the separator between a path's parts and the delimiter
// between paths in a list.
struct PathSyntax {
    std::string separator;
    std::string delimiter;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Initialises the toolkit on the calling thread, which becomes the main thread, and returns
    // its event loop. Called once.
    virtual Result<std::unique_ptr<EventLoop>> create_event_loop() = 0;
    // Safe from any thread: runs `task` on the main thread; called there, it runs at once. The one
    // way work reaches the main thread.
    virtual void post_to_main(std::function<void()> task) = 0;
    // The same, never at once: from the loop, after what waits there already. For a sender that
    // gathers what one turn of the loop sends.
    virtual void post_to_main_later(std::function<void()> task) = 0;
    // Main thread: runs `task` from the loop once `delay` has passed.
    virtual void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Runs `work` on a new thread with that name and stack size and waits for it to finish.
    virtual Result<void> run_on_thread(std::string_view name, std::size_t stack_size,
                                       const std::function<void()>& work) = 0;
    // Safe from any thread: the calling thread's name, for diagnostics ("main" for the first).
    virtual std::string current_thread_name() = 0;
    // Safe from any thread: fills `out` with cryptographically secure random bytes, or fails
    // without a partial result being usable.
    virtual Result<void> fill_random(std::span<std::uint8_t> out) = 0;
    // The process id, decimal.
    virtual std::string process_id() = 0;
    // Safe from any thread.
    virtual PathSyntax path_syntax() = 0;

    // Safe from any thread: what pages can see of the web engine.
    virtual WebEngineFacts web_engine() = 0;

    // The desktop's large-icon size in pixels, or 0 when the desktop does not say.
    virtual int large_icon_metric() = 0;
    // A square icon of `size` pixels from the smallest stored image at least that large, else the
    // largest; only that image is decoded. Safe from any thread.
    virtual Result<RgbaImage> decode_icon(std::span<const IconImage> images, int size) = 0;

    // Tells the person at the desktop why the program cannot go on, in a message they must dismiss,
    // and returns once they have; returns at once when no display can show it, off the main
    // thread, or when the user was already told of this failure.
    virtual void show_fatal_error(std::string_view message) = 0;

    // Main thread, once the event loop exists.
    virtual TrayFacility& tray() = 0;
    virtual std::unique_ptr<SingleInstanceSystem> single_instance() = 0;
    virtual Notifier& notifier() = 0;
    virtual Launcher& launcher() = 0;
    virtual FileManager& file_manager() = 0;
};

// The backend of the system the program is built for: each folder of src/backend defines it, and
// the build links exactly one (CMake's CVN_BACKEND). One per process, made by the process entry.
std::unique_ptr<Backend> make_backend();

}  // namespace cvn::platform
