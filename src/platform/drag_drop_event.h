#pragma once
// Files dragged over a web view, as the native side sees them.

#include <functional>
#include <string>
#include <vector>

namespace cvn::platform {

enum class DragDropKind { enter, over, drop, leave };

struct DragDropEvent {
    DragDropKind kind = DragDropKind::enter;
    std::vector<std::string> paths;  // enter and drop only
    // Physical pixels relative to the web view's top-left corner; zero for leave.
    int x = 0;
    int y = 0;
};

using DragDropHandler = std::function<void(const DragDropEvent&)>;

}  // namespace cvn::platform
