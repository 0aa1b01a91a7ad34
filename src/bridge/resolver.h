#pragma once
// The one way a command answers a request. Copies share one state: the first answer is delivered,
// later ones are ignored. Safe from any thread; delivery hands the answer to the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "bridge/invoke_request.h"

namespace cvn::bridge {

class Resolver {
public:
    using Deliver = std::function<void(InvokeResponse)>;
    explicit Resolver(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

    void resolve(base::JsonValue value) { answer(InvokeResponse{true, std::move(value)}); }
    void resolve_bytes(Bytes bytes) { answer(InvokeResponse{true, std::move(bytes)}); }
    // Errors reach the page as JSON; every error of the bridge itself is a string.
    void reject(std::string text) { answer(InvokeResponse{false, base::JsonValue(std::move(text))}); }
    void reject_value(base::JsonValue value) { answer(InvokeResponse{false, std::move(value)}); }

    bool answered() const { return state_->answered.load(); }

private:
    struct State {
        explicit State(Deliver d) : deliver(std::move(d)) {}
        std::atomic<bool> answered{false};
        Deliver deliver;
    };

    void answer(InvokeResponse response) {
        if (state_->answered.exchange(true)) return;
        // Released after use, so whatever the delivery holds does not live as long as the copies.
        Deliver deliver = std::move(state_->deliver);
        if (deliver) deliver(std::move(response));
    }

    std::shared_ptr<State> state_;
};

}  // namespace cvn::bridge
