#include "bridge/payload_reads.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace cvn::bridge {
namespace {

// The thread the bridge reads big payloads on: what is posted runs there, one after another, in
// the order posted, also what comes while an earlier task still runs.
TEST(ReadThread, RunsTasksInTheOrderPostedAwayFromTheCaller) {
    std::vector<int> ran;
    std::vector<std::thread::id> where;
    std::promise<void> release;
    std::promise<void> done;
    ReadThread thread;
    const auto first_may_end = release.get_future().share();
    thread.post([&, first_may_end] {
        first_may_end.wait();
        ran.push_back(1);
        where.push_back(std::this_thread::get_id());
    });
    for (int i = 2; i <= 3; ++i) {
        thread.post([&, i] {
            ran.push_back(i);
            where.push_back(std::this_thread::get_id());
        });
    }
    thread.post([&] { done.set_value(); });
    release.set_value();
    done.get_future().wait();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(where.size(), 3u);
    EXPECT_NE(where[0], std::this_thread::get_id());
    EXPECT_EQ(where[1], where[0]);
    EXPECT_EQ(where[2], where[0]);
}

}  // namespace
}  // namespace cvn::bridge
