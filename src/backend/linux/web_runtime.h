#pragma once
// Whether the web engine can run: its web-process executable, which the engine starts for every
// page, must be present beside the engine's library.

#include <string>
#include <string_view>

namespace cvn::backend::linux {

inline constexpr std::string_view kWebProcessName = "WebKitWebProcess";

// The folder the engine starts its helper processes from: "webkit2gtk-4.1" in the folder that holds
// the engine library loaded into this process. Empty when that library cannot be located.
std::string web_process_folder();

// True when `folder` holds an executable web process.
bool web_process_present(std::string_view folder);

// Looked up once, on first use (before the first window is made); the answer is kept.
bool web_runtime_available();

}  // namespace cvn::backend::linux
