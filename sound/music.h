// What the speaker plays for a run of ZZT-OOP lines, two ways: as written
// (every line's events back to back) and as the game plays them when they
// are pasted into one object, with its sound queue and object turns.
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

// The game's defaults: object cycle 3, game speed 4 (a game tick lasts two
// timer ticks). Time counts from the object's first turn, so where its turn
// falls in the game's tick counter does not matter.
struct GameSettings {
    int32_t objectCycle = kDefaultObjectCycle;
    int32_t timerTicksPerGameTick = kDefaultTimerTicksPerGameTick;
    // How often a program that loops runs through its loop: 1 plays the
    // first pass only, which ends where the program first jumps back.
    int32_t passes = 1;
};

// At most this many "#" commands run in one object turn.
inline constexpr int32_t kCommandsPerTurn = 33;

// What became of one line when the object ran it.
struct LineFate {
    enum Kind {
        kNotRun,  // the program never reached it (after "#end", an error, the last pass)
        kNotPlay, // not a #PLAY command (idle steps, labels, text and other commands)
        kSilent,  // a #PLAY line without events: queues nothing
        kQueued,  // its events went into the sound buffer
        kDropped, // the buffer would have reached 255 bytes: the game dropped it
    };
    Kind kind = kNotRun;
    // The timer tick, from the object's first turn, on which the line (its
    // last step) ran; for a dropped line, the tick it was first dropped on.
    uint64_t tick = 0;
};

// Something in the program the author should know of, found while running it.
struct ProgramNote {
    enum Kind {
        kEnd,          // "#end" stopped the program
        kBadCommand,   // "#WORD" with no label :WORD: "ERR: Bad command WORD" stops the program
        kBadDirection, // a movement or #go/#walk/... with a word that is no direction
        kWindow,       // two or more text lines in one turn: a text window halts the game
        kAssumedMove,  // a movement other than idle, taken as one turn's wait
        kAssumedIf,    // "#if": its condition depends on the board, taken as false
        kObjectGone,   // "#become" or "#die": the object is replaced, its program ends
        kUnknownCode,  // "#bind": runs another object's program, which is not known here
    };
    Kind kind = kEnd;
    size_t line = 0;
    std::string word; // the command or direction word, upper case, where there is one
    uint64_t tick = 0;
};

// A program that jumps back to a line it has run (with "#restart", "#send"
// or "#label") loops: the game plays it for ever.
struct LoopInfo {
    bool loops = false;
    size_t fromLine = 0; // the line whose jump first went back
    size_t toLine = 0;   // the line it went back to
    uint64_t ticks = 0;  // one pass through the loop, in timer ticks
};

struct GameRun {
    Timeline timeline;              // starts with the first sound the game makes
    std::vector<LineFate> fates;    // one per line
    std::vector<int32_t> dropped;   // indices of the lines dropped at least once, in order
    std::vector<ProgramNote> notes; // in the order they happened, one of a kind per line
    LoopInfo loop;
};

// Runs the lines (CR-ended, as ZZT stores an object's program) as the
// program of one object, instruction by instruction as the game reads them:
// #PLAY queueing into the 255-byte buffer, up to 33 "#" commands per turn,
// movements ending the turn (the rest of their line running on the next
// one), "#idle", "#cycle", "#end", "#restart", jumps to the object's own
// labels, "#zap" and "#restore" of its labels, text lines, and the error
// that stops the program at an unknown command. What depends on the board
// (other movements, conditions) is taken as ProgramNote says. The program
// runs until it ends or has looped `settings.passes` times; then the buffer
// plays out.
GameRun PlayAsGame(const std::vector<std::string>& lines, const GameSettings& settings = {});
