/*
 * Claims the lock, then opens the endpoint whose handler decodes each message and passes the
 * result to the callback. The lock and endpoint are kept as members until release, which the
 * destructor also calls.
 */
#include "shell/single_instance_service.h"

#include "app/application.h"
#include "shell/handoff_message.h"
#include "shell/handoff_sender.h"
#include "shell/single_instance_names.h"
#include "shell/window_control.h"

namespace cvn::shell {

void on_second_instance(app::Application& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
    reveal_main_window(app);
}

SingleInstanceService::SingleInstanceService() : callback_(on_second_instance) {}

SingleInstanceService::SingleInstanceService(std::unique_ptr<platform::SingleInstanceSystem> system,
                                             SecondInstanceCallback callback)
    : system_(std::move(system)), callback_(std::move(callback)) {}

SingleInstanceService::~SingleInstanceService() { release(); }

Result<void> SingleInstanceService::initialise(app::Application& app) {
    // A system given to the constructor is kept; the backend is asked only when there is none.
    if (!system_) system_ = app.backend().single_instance();
    if (!system_) return fail("this system has no single-instance objects");
    const SingleInstanceNames names = single_instance_names(app.config().identifier);

    LaunchClaim claim = claim_or_hand_over(*system_, names);
    // Nothing below may run in a second instance, or it would open an endpoint of its own.
    if (claim.handed_over) app.exit_now(0);
    lock_ = std::move(claim.lock);
    // The handler copies the callback but refers to `app`, which must outlive the endpoint.
    auto endpoint = system_->open_endpoint(
        names.endpoint_class, names.endpoint,
        [&app, callback = callback_](std::uint64_t kind, const char* data, std::size_t size) -> std::uint64_t {
            if (auto handoff = decode_handoff_payload(kind, data, size); handoff && callback) {
                callback(app, std::move(handoff->args), std::move(handoff->cwd));
            }
            return 1;  // every message is acknowledged, also those of unknown kinds
        });
    // Without an endpoint this instance still runs; later launches give up quietly.
    if (endpoint) endpoint_ = std::move(*endpoint);
    return {};
}

void SingleInstanceService::release() {
    // Endpoint first: with the lock gone earlier, a new instance could become the first while this
    // endpoint still answers. Repeated calls do nothing, as both pointers are then null.
    endpoint_.reset();
    lock_.reset();
}

}  // namespace cvn::shell
