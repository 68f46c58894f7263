// A run of ZZT-OOP lines as the game plays them when they are pasted into one
// object: what the speaker plays and what became of every line.
#pragma once

#include "sound/game_model.h"

#include <cstdint>
#include <string>
#include <vector>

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
