// HelperThread: jobs run on the helper, one after another, and two threads that hand turns to
// each other through WaitUntil and Notify never miss a wake-up, whether the waiter spins or sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "payload/helper_thread.h"

namespace tarv {
namespace {

TEST(HelperThread, RunsJobsOnItsOwnThreadOneAfterAnother) {
    HelperThread helper;
    std::thread::id first;
    for (int round = 0; round < 3; ++round) {
        std::thread::id ran;
        ASSERT_TRUE(helper.Start([&] { ran = std::this_thread::get_id(); }));
        helper.Join();
        EXPECT_NE(ran, std::this_thread::get_id());
        if (round == 0) first = ran;
        EXPECT_EQ(ran, first) << "the same thread serves every job";
    }
}

// The two sides count up in turns, 20,000 times; now and then one side dawdles, so that the
// other has given up spinning and sleeps. A lost wake-up would hang the test.
TEST(HelperThread, TurnsHandedBackAndForthAreNeverLost) {
    HelperThread helper;
    std::atomic<int> turn{0};
    constexpr int kTurns = 20000;
    auto play = [&](int self) {
        for (int t = self; t < kTurns; t += 2) {
            helper.WaitUntil([&] { return turn.load() == t; });
            if (t % 2000 == self) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            turn = t + 1;
            helper.Notify();
        }
    };
    ASSERT_TRUE(helper.Start([&] { play(1); }));
    play(0);
    helper.Join();
    EXPECT_EQ(turn.load(), kTurns);
}

}  // namespace
}  // namespace tarv
