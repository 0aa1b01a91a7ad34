#include "bridge/invocation.h"

#include "platform/window.h"

namespace cvn::bridge {

bool PageHandle::reachable() const {
    if (!top_frame_) return false;  // the web view runs scripts in its top document only
    const auto view = view_.lock();
    return view != nullptr && view->document() == document_;
}

void PageHandle::send(std::string script) const {
    send_made([script = std::move(script)] { return script; }, {});
}

void PageHandle::send_made(std::function<std::string()> make, std::function<void()> if_gone) const {
    if (!route_) return;
    route_([handle = *this, make = std::move(make), if_gone = std::move(if_gone)] {
        const std::string script = make();
        if (!handle.reachable()) {
            if (if_gone) if_gone();
            return;
        }
        if (const auto view = handle.view_.lock()) (void)view->evaluate_script(script);
    });
}

}  // namespace cvn::bridge
