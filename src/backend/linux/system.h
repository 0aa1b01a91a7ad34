/*
 * Declares helpers that run work on a thread with a chosen stack size, report the calling thread's
 * name and decode a PNG icon to RGBA.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/backend.h"

namespace cvn::backend::linux {

Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work);
std::string current_thread_name();
Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> images, int size);

}  // namespace cvn::backend::linux
