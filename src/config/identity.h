#pragma once
// The application identifier: the name of the program's objects in the session (its bus names, its
// single-instance lock and endpoint). The launcher reads it without the rest of the configuration.

#include <string_view>

namespace cvn::config {

inline constexpr std::string_view kIdentifier = "com.corvinelle.mail";

}  // namespace cvn::config
