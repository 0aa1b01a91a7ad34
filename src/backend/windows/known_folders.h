#pragma once
// The person's folders as the shell names them.

#include <string>

#include "base/error.h"

namespace cvn::backend::windows {

// FOLDERID_Downloads: where downloads are saved.
Result<std::string> download_folder();
// FOLDERID_LocalAppData: the per-user, per-machine data folder the web view's profile goes in.
Result<std::string> local_app_data_folder();

}  // namespace cvn::backend::windows
