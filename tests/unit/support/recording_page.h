#pragma once
// A web view that records the scripts run in it, and a main thread whose tasks run when the test
// says: what a command sends to its page later can be read in the order it arrives.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/invocation.h"
#include "bridge/page_outbox.h"
#include "platform/window.h"

namespace cvn::testing {

class RecordingWebView final : public platform::WebView {
public:
    std::string_view label() const override { return "main"; }
    std::uint64_t document() const override { return document_number; }
    std::string url() const override { return page_url; }
    Result<void> evaluate_script(std::string_view script) override {
        scripts.emplace_back(script);
        return {};
    }
    std::vector<std::string> scripts;
    std::uint64_t document_number = 1;
    std::string page_url;
};

// Tasks handed to the main thread, from any thread, until `run` runs them.
class PostedTasks {
public:
    bridge::MainThreadRoute route() {
        return [this](std::function<void()> task) {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    // The outbox of every page handle of a test, on this main thread.
    std::shared_ptr<bridge::PageOutbox> outbox() {
        if (!outbox_) outbox_ = std::make_shared<bridge::PageOutbox>(route());
        return outbox_;
    }
    // Runs what is waiting, and what that posts, in order.
    void run() {
        for (;;) {
            std::vector<std::function<void()>> tasks;
            {
                const std::lock_guard lock(mutex_);
                tasks.swap(tasks_);
            }
            if (tasks.empty()) return;
            for (auto& task : tasks) task();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::shared_ptr<bridge::PageOutbox> outbox_;
};

}  // namespace cvn::testing
