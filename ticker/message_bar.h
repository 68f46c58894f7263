// How the game shows a ticker's lines: each "/i" + text line idles one object turn, and on the
// next turn its text (the space after "/i" included) goes to the message bar, the bottom row of
// the 60-column board view, in a colour that changes every game tick as the message ages.
#pragma once

#include "clock/game_clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The message bar holds at most this many characters; the rest of a longer text is cut.
inline constexpr std::size_t kMessageBarLimit = 58;
// ZZT's editor cuts longer program lines when it opens a program.
inline constexpr std::size_t kEditorLineLimit = 50;
// The board view's width, which the message is centred in.
inline constexpr int kBoardViewWidth = 60;

// The text line a ticker line gives: everything after its leading "/i" (any case), or nullopt
// when the line does not start with that idle step. An empty result means the line holds no
// text, and the message on the bar stays.
std::optional<std::string_view> FrameText(std::string_view line);

// The message as the bar holds it: the text cut to 58 characters.
std::string_view BarMessage(std::string_view text);

// The column (from 0) where the bar's " message " starts: (60 - length) div 2.
int BarColumn(std::size_t messageLength);

// The row as the game draws it, without colours: spaces up to the column, then a space, the
// message and a space.
std::string BarRow(std::string_view message);

// How many game ticks a new message lasts: 200 div (speed * 2 + 1), 22 at speed 4.
int MessageLifetime(int speed);

// The colour (9 to 15) the message is drawn in on the game tick when `age` ticks have passed
// since it was shown (0 on the tick it appears); nullopt once it has gone.
std::optional<int> MessageColour(int speed, int age);
