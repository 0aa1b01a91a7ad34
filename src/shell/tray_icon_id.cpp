/*
 * Joins the given process id to an atomic counter's next number, such as "812-1", then "812-2".
 */
#include "shell/tray_icon_id.h"

#include <atomic>

namespace cvn::shell {

std::string next_tray_icon_id(std::string_view process_id) {
    static std::atomic<unsigned long> counter{1};
    return std::string(process_id) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace cvn::shell
