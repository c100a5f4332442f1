/*
 * Checks when a TTimer starts, restarts or keeps its countdown, and how seconds of auto-hide time
 * become a timer interval. Restarts are detected by comparing the time left before and after a
 * call, so the waits are short against the intervals and the bounds leave some slack for a slow
 * machine.
 */
#include <climits>

#include <gtest/gtest.h>
#include <QTest>

#include "shell/MainFrm.h"
#include "shell/Timer.h"

namespace quorvel {
namespace {

// A countdown long enough never to expire in a test, so only restarts change what is left of it.
constexpr int kLong = 100000;

TEST(TimerTest, ChangesRestartACountdownOnlyWhenTheyChangeSomething) {
    TTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_FALSE(timer.Counting());

    timer.SetInterval(kLong);
    EXPECT_FALSE(timer.Counting()) << "setting the interval does not enable";
    timer.SetEnabled(true);
    ASSERT_TRUE(timer.Counting());
    QTest::qWait(60);
    // About 60 ms have gone by, so at most 99960 is left. A restart would lift the value back to
    // nearly 100000, which the next check would notice.
    const int left = timer.RemainingTime();
    EXPECT_LT(left, kLong - 40);

    timer.SetInterval(kLong);
    timer.SetEnabled(true);
    EXPECT_LE(timer.RemainingTime(), left) << "same interval or enabling again must not restart";

    timer.SetInterval(2 * kLong);
    EXPECT_GT(timer.RemainingTime(), kLong) << "a new interval restarts with the new length";

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Counting());
    timer.SetInterval(kLong);
    EXPECT_FALSE(timer.Counting()) << "a new interval does not enable a disabled timer";

    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(timer.Counting()) << "an interval of 0 never fires";
}

TEST(TimerTest, FiresEachIntervalWhileEnabled) {
    TTimer timer;
    int fired = 0;
    timer.OnTimer = [&] {
        if (++fired == 2)
            timer.SetEnabled(false);
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
    // Six more intervals of 5 ms, in which a timer not stopped from within its own handler would
    // fire again.
    QTest::qWait(30);
    EXPECT_EQ(fired, 2);
}

// 2147483 s is 2147483000 ms and still fits an int, whose largest value is 2147483647; one second
// more would not, and gives INT_MAX.
TEST(TimerTest, AutoHideIntervalClampsWhereMillisecondsOverflow) {
    const std::vector<std::pair<int, int>> cases = {
        {1, 1000}, {180, 180000}, {3600, 3600000}, {2147483, 2147483000}, {2147484, INT_MAX}, {INT_MAX, INT_MAX},
    };
    for (const auto& [seconds, milliseconds] : cases)
        EXPECT_EQ(AutoHideInterval(seconds), milliseconds) << seconds;
}

TEST(TimerTest, AStartWithTimeLeftRunsThatLongOnceAndThenTheWholeInterval) {
    TTimer timer;
    int fired = 0;
    timer.OnTimer = [&] { ++fired; };
    timer.SetInterval(100000);
    timer.StartRemaining(30);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_LE(timer.RemainingTime(), 30);
    QTRY_COMPARE(fired, 1);
    EXPECT_GT(timer.RemainingTime(), 90000) << "the next countdown runs the whole interval";
    EXPECT_EQ(timer.Interval(), 100000);
    // Setting the same interval again must leave the running countdown alone, also after a start
    // with time left.
    timer.SetInterval(100000);
    EXPECT_GT(timer.RemainingTime(), 90000);
}

}  // namespace
}  // namespace quorvel
