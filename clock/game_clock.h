// The game's two clocks: the BIOS timer, whose tick plays sound (65536 counts
// of the 1193181.67 Hz timer chip), and the game tick that objects take their
// turns on, one to three timer ticks at the game's speed setting. Plain
// constants and arithmetic, so the music model and the ticker keep time alike.
#pragma once

#include <cstdint>

// The timer chip's clock in hundredths of a hertz (1193181.67 Hz), so that
// integer code can scale by it exactly.
inline constexpr uint64_t kTimerChipCentihertz = 119'318'167;
// Counts of that clock in one timer tick.
inline constexpr uint64_t kTimerChipCountsPerTick = 65'536;

// The object's cycle, in game ticks: ZZT's editor gives a new object 3, and a
// stat holds 1 to 255.
inline constexpr int32_t kDefaultObjectCycle = 3;
inline constexpr int32_t kMaxObjectCycle = 255;

// The game's speed setting, from 1 (fastest) to 9; 4 is the game's default.
inline constexpr int32_t kFastestGameSpeed = 1;
inline constexpr int32_t kDefaultGameSpeed = 4;
inline constexpr int32_t kSlowestGameSpeed = 9;

// The game's tick counter runs from 1 to this and wraps.
inline constexpr int32_t kGameTickCounter = 420;

// Timer ticks per game tick at the game's speed setting (1 to 9): 1 for 1-3,
// 2 for 4-6, 3 for 7-9. Only speed 4 is exact; at the others the game's
// count varies from tick to tick, and these are its usual values.
constexpr int32_t TimerTicksPerGameTick(int32_t speed) {
    if (speed <= 3) {
        return 1;
    }
    return speed <= 6 ? 2 : 3;
}

// At the default speed, the only one at which a wait's length is exact.
inline constexpr int32_t kDefaultTimerTicksPerGameTick = TimerTicksPerGameTick(kDefaultGameSpeed);

// Seconds of `ticks` timer ticks (about 54.9 ms each).
constexpr double TicksToSeconds(uint64_t ticks) {
    return static_cast<double>(ticks) * static_cast<double>(kTimerChipCountsPerTick) /
           (static_cast<double>(kTimerChipCentihertz) / 100.0);
}

// One game tick at the game's speed setting, in seconds.
constexpr double GameTickSeconds(int32_t speed) {
    return TicksToSeconds(static_cast<uint64_t>(TimerTicksPerGameTick(speed)));
}
