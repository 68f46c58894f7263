// What the game-ready text (sound/game_ready.h) knows of one line of a
// program, shared by its straight and its looping placements.
#pragma once

#include "sound/game_ready.h"
#include "sound/line_report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A line of waits holds this many "/i" within ZZT's editor's 42 characters.
inline constexpr int32_t kWaitsPerLine = kZztEditorLineWidth / 2;

// What a line other than #PLAY does to the object's turns, as far as the
// game-ready text needs to know; `refusal` names what it cannot promise.
struct LineEffect {
    int32_t commands = 0; // "#" commands, counted toward the turn's 33
    int32_t turnEnds = 0; // movements and "#idle", each ending a turn
    int32_t cycle = 0;    // a "#cycle" value above 0
    bool end = false;     // "#end"
    bool endGame = false; // "#endgame"
    bool jump = false;    // "#restart", "#send", "#label": reading may go elsewhere
    std::string refusal;
};

// The effect of one line. Jumps are refused unless `jumpsAllowed`, where the
// game model follows them.
LineEffect EffectOf(std::string_view line, bool jumpsAllowed);

// The bytes the game queues for a #PLAY's note text.
std::string BytesOf(const std::string& piece);

// `waits` idle steps on one line.
std::string WaitLine(int32_t waits);

// "line 3" for the 0-based input line 2.
std::string LineName(size_t line);

// The game-ready text of a program that jumps or loops, placed along the
// way the game runs it (sound/game_ready_loop.cpp).
GameReadyText MakeLoopingGameReady(const std::vector<std::string>& lines,
                                   const GameReadyOptions& options);
