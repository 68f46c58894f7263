// What the speaker plays for a run of ZZT-OOP lines, two ways: as written
// (every line's events back to back) and as the game plays them when they
// are pasted into one object, with its sound queue and object turns.
#pragma once

#include "play_text.h"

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

// Seconds of `ticks` sound ticks (one BIOS timer tick each).
double TicksToSeconds(uint64_t ticks);

// Every #PLAY line's events in order, with their own durations; lines that
// are not #PLAY commands add nothing.
Timeline WrittenTimeline(const std::vector<std::string>& lines);

// The game's defaults: object cycle 3, game speed 4 (a game tick lasts two
// timer ticks). Time counts from the object's first turn, so where its turn
// falls in the game's tick counter does not matter.
struct GameSettings {
    int32_t objectCycle = 3;
    int32_t timerTicksPerGameTick = 2;
};

// At most this many "#" commands run in one object turn.
inline constexpr int32_t kCommandsPerTurn = 33;

// What became of one line when the object ran it.
struct LineFate {
    enum Kind {
        kNotPlay, // not a #PLAY line (idle steps and other lines)
        kSilent,  // a #PLAY line without events: queues nothing
        kQueued,  // its events went into the sound buffer
        kDropped, // the buffer would have reached 255 bytes: the game dropped it
        kNotRun,  // after a "#end", which stops the program: the game never runs it
    };
    Kind kind = kNotPlay;
    // The timer tick, from the object's first turn, on which the line (its
    // last step) ran.
    uint64_t tick = 0;
};

struct GameRun {
    Timeline timeline;            // starts with the first sound the game makes
    std::vector<LineFate> fates;  // one per line
    std::vector<int32_t> dropped; // indices of the dropped lines, in order
};

// Runs the lines as the program of one object. Models the parts of the game
// that decide what is heard: #PLAY queueing into the 255-byte buffer,
// up to 33 "#" commands per turn, "#idle", idle steps ("/i", "?i") and other
// movements ("/n", ...) taking one turn each as if they succeeded, "#end"
// stopping the program. Other lines run without effect; the program ends
// after its last line.
GameRun PlayAsGame(const std::vector<std::string>& lines, const GameSettings& settings = {});
