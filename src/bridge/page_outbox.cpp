#include "bridge/page_outbox.h"

#include <utility>

#include "platform/window.h"

namespace cvn::bridge {

std::string joined_script(std::vector<std::string> scripts) {
    if (scripts.size() == 1) return std::move(scripts.front());
    std::size_t size = 0;
    for (const std::string& script : scripts) size += script.size() + 2;
    std::string out;
    out.reserve(size);
    for (const std::string& script : scripts) {
        out += script;
        out += ";\n";
    }
    return out;
}

// The task is posted outside the lock: a route may run it at once, and it takes the lock.
void PageOutbox::send(const PageHandle& page, std::string script, GoneHandler if_gone) {
    if (!route_) return;
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back({page.view(), page.document(), page.top_frame(), std::move(script), std::move(if_gone)});
        first = !std::exchange(posted_, true);
    }
    if (first) route_([self = shared_from_this()] { self->flush(); });
}

// Main thread. A run of scripts for the same document goes as one evaluation; a script whose
// document is gone is dropped for its handler.
void PageOutbox::flush() {
    std::vector<Entry> entries;
    {
        const std::lock_guard lock(mutex_);
        entries.swap(pending_);
        posted_ = false;
    }
    std::shared_ptr<platform::WebView> view;  // of the run being gathered
    std::vector<std::string> run;
    const auto evaluate = [&] {
        if (!run.empty()) (void)view->evaluate_script(joined_script(std::exchange(run, {})));
    };
    const std::function<void()>* told = nullptr;  // the handler run last, which many entries share
    for (Entry& entry : entries) {
        // The web view runs scripts in its top document only.
        auto target = entry.top_frame ? entry.view.lock() : nullptr;
        if (target == nullptr || target->document() != entry.document) {
            if (entry.if_gone && entry.if_gone.get() != told) {
                told = entry.if_gone.get();
                (*entry.if_gone)();
            }
            continue;
        }
        if (target != view) {
            evaluate();
            view = std::move(target);
        }
        run.push_back(std::move(entry.script));
    }
    evaluate();
}

}  // namespace cvn::bridge
