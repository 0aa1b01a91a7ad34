/*
 * Declares the factory that hands out the Linux single-instance backend.
 */
#pragma once

#include <memory>

#include "platform/single_instance.h"

namespace cvn::backend::linux {

std::unique_ptr<platform::SingleInstanceSystem> make_single_instance_system();

}  // namespace cvn::backend::linux
