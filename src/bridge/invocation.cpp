#include "bridge/invocation.h"

#include "bridge/page_outbox.h"
#include "platform/window.h"

namespace cvn::bridge {

bool PageHandle::reachable() const {
    if (!top_frame_) return false;  // the web view runs scripts in its top document only
    const auto view = view_.lock();
    return view != nullptr && view->document() == document_;
}

void PageHandle::send(std::string script, GoneHandler if_gone) const {
    if (outbox_) outbox_->send(*this, std::move(script), std::move(if_gone));
}

}  // namespace cvn::bridge
