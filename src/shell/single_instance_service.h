#pragma once
// The single-instance guard, the first service to initialise. The first instance takes the lock and
// opens the hand-off endpoint; a later instance hands its working directory and arguments over and
// ends with exit code 0 before any other service, window or tray icon exists.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/service.h"
#include "platform/single_instance.h"

namespace cvn::shell {

using SecondInstanceCallback =
    std::function<void(app::Application& app, std::vector<std::string> args, std::string cwd)>;

// What the first instance does when a later one hands over: bring the window back. The data is
// not used.
void on_second_instance(app::Application& app, std::vector<std::string> args, std::string cwd);

class SingleInstanceService final : public app::Service {
public:
    // On the backend's single-instance objects, handing over to `on_second_instance`.
    SingleInstanceService();
    SingleInstanceService(std::unique_ptr<platform::SingleInstanceSystem> system, SecondInstanceCallback callback);
    ~SingleInstanceService() override;

    std::string_view name() const override { return "single-instance"; }
    // In a second instance this does not return: the process ends with exit code 0.
    Result<void> initialise(app::Application& app) override;
    // Closes the endpoint, then gives up the lock.
    void release() override;

private:
    std::unique_ptr<platform::SingleInstanceSystem> system_;
    SecondInstanceCallback callback_;
    // The guard record: what marks and reaches this first instance.
    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::HandoffEndpoint> endpoint_;
};

}  // namespace cvn::shell
