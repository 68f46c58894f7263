#include "clock/game_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct SpeedCase {
    int32_t speed;
    int32_t timerTicks;
};

// Every speed setting the game offers.
TEST(TimerTicksPerGameTick, FollowsTheSpeedSetting) {
    const SpeedCase cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2},
                               {6, 2}, {7, 3}, {8, 3}, {9, 3}};
    for (const SpeedCase& c : cases) {
        EXPECT_EQ(TimerTicksPerGameTick(c.speed), c.timerTicks) << c.speed;
    }
    EXPECT_EQ(kDefaultTimerTicksPerGameTick, 2);
}

TEST(TicksToSeconds, CountsTheTimerChipsTicks) {
    EXPECT_EQ(TicksToSeconds(0), 0.0);
    EXPECT_NEAR(TicksToSeconds(1), 0.0549254, 1e-7);
    // About 18.2 ticks a second: an hour is 65543 ticks.
    EXPECT_NEAR(TicksToSeconds(65543), 3600.0, 0.05);
}

TEST(GameTickSeconds, IsTheSpeedsTimerTicks) {
    EXPECT_DOUBLE_EQ(GameTickSeconds(kDefaultGameSpeed), TicksToSeconds(2));
    EXPECT_DOUBLE_EQ(GameTickSeconds(kFastestGameSpeed), TicksToSeconds(1));
    EXPECT_DOUBLE_EQ(GameTickSeconds(kSlowestGameSpeed), TicksToSeconds(3));
    // A cycle-3 object at the default speed takes a turn every 329.6 ms.
    EXPECT_NEAR(kDefaultObjectCycle * GameTickSeconds(kDefaultGameSpeed), 0.3296, 0.0001);
}

} // namespace
