/*
 * Gives the core's tests a backend whose work they can steer and inspect. Work posted to the main
 * thread runs at once on the caller's thread or, with hold_main_tasks set, waits in a locked queue
 * until the test drains it. Launcher and file manager requests are recorded first and answered
 * immediately only if the test set an answer; otherwise the test calls the recorded handler.
 */
#include "support/fake_backend.h"

#include <random>
#include <thread>

namespace cvn::testing {

void FakeBackend::post_to_main(std::function<void()> task) {
    if (!hold_main_tasks) return task();
    const std::scoped_lock lock(main_mutex_);
    main_tasks_.push_back(std::move(task));
    main_posted_.notify_all();
}

std::size_t FakeBackend::run_main_tasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::unique_lock lock(main_mutex_);
        main_posted_.wait_for(lock, std::chrono::seconds(10), [this] { return !main_tasks_.empty(); });
        // The queue is emptied under the lock but run outside it, so a task may post again without
        // deadlocking; what it posts waits for the next call. After a timeout the batch is empty
        // and the result is 0.
        tasks.swap(main_tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

Result<void> FakeBackend::run_on_thread(std::string_view, std::size_t, const std::function<void()>& work) {
    // Joined before returning, so the referenced work stays valid and its effects are visible to
    // the caller.
    std::thread(work).join();
    return {};
}

Result<void> FakeBackend::fill_random(std::span<std::uint8_t> out) {
    std::random_device device;
    for (auto& byte : out) byte = static_cast<std::uint8_t>(device());
    return {};
}

Result<platform::RgbaImage> FakeBackend::decode_icon(std::span<const platform::IconImage> images, int size) {
    decoded_size = size;
    stored_sizes.clear();
    for (const auto& image : images) stored_sizes.push_back(image.size);
    return platform::RgbaImage{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4), 0xff)};
}

void FakeBackend::RecordingLauncher::open_default(std::string uri, platform::LaunchDone done) {
    launches.push_back({std::move(uri), done});
    if (owner.launch_answer && done) done(*owner.launch_answer);
}

void FakeBackend::RecordingFileManager::show_items(std::vector<std::string> uris,
                                                   std::function<void(platform::ShowItemsOutcome)> done) {
    shown.push_back({std::move(uris), done});
    if (owner.show_items_answer && done) done(*owner.show_items_answer);
}

}  // namespace cvn::testing
