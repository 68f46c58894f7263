// What the speaker plays for a run of ZZT-OOP lines as written: every line's
// events back to back, in timer ticks (see clock/game_clock.h). How the game
// plays them in one object is PlayAsGame's (sound/play_as_game.h).
#pragma once

#include "clock/game_clock.h"
#include "sound/play_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One stretch of the speaker's output: an event code held for `ticks`.
// Silences the game leaves between queued lines are rests (code 0).
struct TimedEvent {
    uint8_t code = kRestCode;
    uint32_t ticks = 0;

    bool operator==(const TimedEvent&) const = default;
};

struct Timeline {
    std::vector<TimedEvent> events;

    uint64_t TotalTicks() const;
};

// The lines of a text whose lines end in CR LF or LF, as the export writes
// them; a last line without a line end counts too.
std::vector<std::string> SplitLines(std::string_view text);

// Every #PLAY line's events in order, with their own durations; lines that
// are not #PLAY commands add nothing.
Timeline WrittenTimeline(const std::vector<std::string>& lines);
