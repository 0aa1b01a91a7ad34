#pragma once

#include <memory>

#include "platform/backend.h"

namespace cvn::backend::linux {

// The GTK, WebKitGTK and GIO desktop backend. One per process.
std::unique_ptr<platform::Backend> make_backend();

}  // namespace cvn::backend::linux
