#pragma once
// Threads, randomness and the application icon, from the system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/image.h"

namespace cvn::backend::windows {

Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work);
// Safe from any thread.
std::string current_thread_name();
// Names the calling thread, for this program and for debuggers.
void name_this_thread(std::string_view name);
// Safe from any thread: ProcessPrng, the system's own generator.
Result<void> fill_random(std::span<std::uint8_t> out);
// The executable's icon group at `size` × `size`, as the system picks and scales its image.
Result<platform::RgbaImage> load_application_icon(int size);

}  // namespace cvn::backend::windows
