#pragma once
// A switch of the web engine's that this program sets for its own process. The engine reads it from
// the environment when its first context is made, so it is set before any thread starts; programs
// this one launches get the user's environment back.

#include <gio/gio.h>

namespace cvn::backend::linux {

inline constexpr const char* kNoDmaBufRenderer = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Views that never composite on the GPU never draw through the engine's DMA-BUF renderer, yet the
// engine sets up GL and EGL to probe for it when its first context is made: about 30 ms of a start
// where the GL is the CPU's. Without compositing the switch is set, unless the user set it either
// way. Changes the environment: call before any thread starts. True when it set the switch.
bool skip_unused_renderer_probe(bool accelerated_compositing);

// Takes out of `context` what skip_unused_renderer_probe set, so that a program launched with it
// composites as it would have without this one.
void give_back_user_environment(GAppLaunchContext* context);

}  // namespace cvn::backend::linux
