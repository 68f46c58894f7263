// Playing a ticker file's frames on the message bar as the game shows them.
#pragma once

#include "ticker/message_bar.h"

#include <optional>
#include <ostream>
#include <string>

struct PreviewOptions {
    std::string file;
    int cycle = kDefaultObjectCycle; // the object's cycle, in game ticks
    int speed = kDefaultGameSpeed;   // the game speed, 1 to 9
};

// The bar as it stands on one game tick: its message and colour, or nothing shown.
class MessageBar {
public:
    explicit MessageBar(int speed) : speed_(speed) {}

    // A text line read in the object's turn replaces the message, as the game's message does.
    void Show(std::string_view text);
    // One game tick passes.
    void Tick() { ++age_; }

    // The colour the message is drawn in now (9 to 15); nullopt when the bar is empty.
    std::optional<int> Colour() const;
    const std::string& Message() const { return message_; }

private:
    int speed_;
    std::string message_;
    bool shown_ = false;
    int age_ = 0;
};

// The first line a preview prints: the file, the pace, and "approximate" when the speed's
// timing is not exact.
std::string PreviewHeader(const PreviewOptions& options);

// The bar's row with ANSI colours for a terminal: the line is cleared, the message drawn on
// black in the bright colour (ZZT's 9 to 15), its bytes shown as code page 437 glyphs in UTF-8.
std::string AnsiBarRow(const MessageBar& bar);

// The UTF-8 text of a byte string's code page 437 glyphs (NUL shows as a blank, as in the game).
std::string Cp437ToUtf8(std::string_view bytes);

// Plays the file's frames. On a terminal, out gets ANSI drawing at the game's pace until the
// frames end, a key is pressed on the terminal or the program is interrupted, and the terminal
// is left as it was; otherwise out gets the header and then each frame's row as plain text, one
// line per frame, at once. Gives the exit status; errors are one line on err.
int RunPreview(const PreviewOptions& options, bool terminal, std::ostream& out, std::ostream& err);
