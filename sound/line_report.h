// What the game will make of one line, in words: for tooltips and reports.
#pragma once

#include "sound/play_text.h"

#include <string>
#include <string_view>
#include <vector>

// ZZT's own editor shows and keeps this many characters of a line.
inline constexpr int32_t kZztEditorLineWidth = 42;

// The problems LineWarnings tells of, one flag each, for marks beside a line.
struct LineProblems {
    bool cut = false;        // longer than ZZT's editor keeps
    bool longText = false;   // characters past the game's 255
    bool manyEvents = false; // events past the game's 127

    bool Any() const { return cut || longText || manyEvents; }
};
LineProblems ProblemsOf(std::string_view line, const PlayLine& parsed);

// The problems an author should know of: a line ZZT's editor would cut,
// characters past the game's 255, events past its 127. Each one sentence.
std::vector<std::string> LineWarnings(std::string_view line, const PlayLine& parsed);

// A count with its noun: "1 event", "3 events".
std::string CountText(uint64_t n, const char* one, const char* many);

// "12 events, 96 ticks, 5.27 s" for a parsed line.
std::string LineLengthText(const PlayLine& parsed);

// The characters the game skips, with 1-based columns, e.g.
// "2 spaces; 'z' at column 9". Empty when it skips none.
std::string IgnoredText(std::string_view line, const PlayLine& parsed);

// A tooltip for a sequence-list entry: its length, what the game ignores in
// it and the warnings, one item a line.
std::string LineTooltip(std::string_view line);
