// The export made ready for the game: ZZT-OOP text that one object plays
// exactly as the song is written when it is pasted into its program. Waits
// ("/i") are placed from the game model so that every #PLAY finds room in
// the 255-byte buffer before the buffer runs dry, and #PLAY lines are split
// to fit ZZT's editor (42 characters), each piece restating the octave and
// duration in force at its start.
#pragma once

#include "clock/game_clock.h"
#include "sound/game_program.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameReadyOptions {
    // The object's cycle. When it is the object's own (startCycle) it is
    // written as nothing; any other is written as "#cycle N" and one wait at
    // the top, so the music starts on the new pace. Waits then come in steps of 2 * N timer ticks.
    // A cycle that does not divide the game's 420-tick counter is refused.
    int32_t objectCycle = kDefaultObjectCycle;
    // The cycle the object has when its program starts (the stat's own, the
    // editor's 3 by default). The text only runs at objectCycle if it says so
    // itself, so "#cycle N" is written exactly when the two differ, and the
    // waits are placed and checked from this start.
    int32_t startCycle = kDefaultObjectCycle;
    bool end = false; // "#end" after the last line
    // The object's stat number, where turns after a change of cycle fall
    // (known when the text goes into a world; otherwise 1 is assumed).
    int32_t statNumber = 1;
    // The object's "@name" line (without the "@") that its program starts
    // with before the text, as a world's object keeps it: labels on the
    // text's first line are then found, and "#restart" runs it again.
    bool hasNameLine = false;
    std::string nameLine;
};

// Something the author should know, naming the input line (0-based) it is about.
struct GameReadyWarning {
    size_t line = 0;
    std::string text;
};

struct GameReadyText {
    // Empty when the export is refused: the program holds what the model
    // cannot promise (a jump it cannot follow, a loop whose pass is no whole
    // number of turns, a command that stops the program, "#end" before
    // music...). The message names the input line and what to change.
    std::string error;
    std::vector<std::string> lines; // the program, without line ends
    std::vector<size_t> origins;    // per line of `lines`: the input line it was made from
    std::vector<GameReadyWarning> warnings;
    int32_t waits = 0;          // "/i" steps added
    int32_t splitLines = 0;     // #PLAY lines written as more than one line
    uint64_t gameTicks = 0;     // the music's length as the game plays the text
    size_t droppedLines = 0;    // #PLAY lines of the text that the game drops
    bool sameAsWritten = false; // the game plays the written song event for event
    // A program that loops: where it jumps back (input lines), one pass's
    // music in ticks, and the passes the check played, up to the one after
    // which the buffer at the jump stands as it did after the one before
    // (from there every pass is the same). `seamless`: every one of them,
    // the seams included, plays as written.
    bool loops = false;
    size_t loopFrom = 0;
    size_t loopTo = 0;
    uint64_t passTicks = 0;
    int32_t passesChecked = 0;
    bool seamless = false;
};

// The game-ready text of `lines` (an export, one ZZT-OOP line each).
GameReadyText MakeGameReady(const std::vector<std::string>& lines,
                            const GameReadyOptions& options = {});

// The same from lines read as they are needed. With `keepLines` false the
// text's lines are not kept (only its figures and warnings), and memory does
// not follow the number of lines, but for a text that jumps, which the check
// must hold whole.
GameReadyText MakeGameReady(const LineSource& lines, const GameReadyOptions& options,
                            bool keepLines);

// The lines joined with CR LF, as the export writes them.
std::string FormatGameReady(const GameReadyText& text);
