/*
 * Checks how many threads are chosen for a given number of processors.
 */
#include <gtest/gtest.h>

#include "redudedid/support/thread_count.h"

using namespace redudedid;

TEST(ThreadCount, HalfTheProcessorsRoundedHalfToEvenAtLeastTwo) {
    // 5 / 2 = 2.5 goes to 2, while 7 / 2 = 3.5 goes to 4.
    const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3},
                                              {7, 4}, {8, 4}, {9, 4}, {10, 5}, {12, 6}, {16, 8}};
    for (auto [cpus, threads] : cases) EXPECT_EQ(thread_cnt_for(cpus), threads) << cpus;
    EXPECT_GE(get_thread_cnt(), 2);
}
