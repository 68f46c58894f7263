// ZZT-OOP's words, directions and numbers, read as the game's interpreter
// reads them: the one reading that the game model (running a program) and
// the game-ready text (checking one line at a time) both use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The game's upper case: ASCII letters only, whatever the locale says.
inline constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An ASCII digit, whatever the locale says.
inline constexpr bool AsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A character that goes on with a word, once upper-cased: a letter, a digit,
// "_" or ":".
inline constexpr bool IsWordCharacter(char upper) {
    return (upper >= 'A' && upper <= 'Z') || AsciiDigit(upper) || upper == '_' || upper == ':';
}

// Where a search finds a label, the game takes only a letter or "_" after it
// as going on with the name (a digit or ":" does not).
inline constexpr bool ContinuesLabel(char c) {
    const char upper = AsciiUpper(c);
    return (upper >= 'A' && upper <= 'Z') || upper == '_';
}

// What a direction word asks of the object.
enum class OopDirection {
    kIdle, // "i", "idle"
    kMove, // a step: "n", "north", ..., "seek", "flow", "rnd", "rndns", "rndne"
    kTurn, // "cw", "ccw", "rndp", "opp": they turn the direction after them
    kBad,  // no direction
};

// The kind of an upper-case word as a direction.
OopDirection DirectionOf(std::string_view word);

// The "#" commands, by what they do to the object's program as far as this
// program follows it; each is its word, but where a comment names others.
// Go, try, walk and shoot read a direction after the word.
enum class OopCommand {
    kPlay,
    kCycle,
    kEnd,
    kEndGame,
    kIdle,
    kRestart,
    kSend,
    kIf,
    kZap,
    kRestore,
    kGo,
    kTry,
    kWalk,
    kShoot, // "shoot", "throwstar"
    kGone,  // "become", "die": the object is replaced
    kBind,  // runs another object's program
    kBoard, // "set", "clear", "give", "take", "lock", "unlock", "char", "put",
            // "change": on the board and the player, taking no time
    kOther, // no command the game knows: a label to jump to, or an error
};

// The kind of an upper-case word as a command.
OopCommand CommandOf(std::string_view word);

// Whether the command reads a direction after its word.
inline constexpr bool TakesDirection(OopCommand command) {
    return command == OopCommand::kGo || command == OopCommand::kTry ||
           command == OopCommand::kWalk || command == OopCommand::kShoot;
}

// The readers below take any reader with
//   char Read()  the next character, moving past it; NUL past either end,
//                without moving;
//   void Back()  one character back, not before the start;
// and leave it on the character after what they read, as the game does.

// One line as a program holds it: its characters, then the CR that ends it.
class OopLineReader {
public:
    explicit OopLineReader(std::string_view line, size_t at = 0) : line_(line), at_(at) {}

    char Read() {
        if (at_ < line_.size()) {
            return line_[at_++];
        }
        if (at_ == line_.size()) {
            ++at_;
            return '\r';
        }
        return '\0';
    }
    void Back() {
        if (at_ > 0) {
            --at_;
        }
    }
    // Where reading goes on; the line's size once it has read to the end.
    size_t Position() const { return at_; }

private:
    std::string_view line_;
    size_t at_;
};

// A word: spaces skipped, then letters, digits, "_" and ":", upper case; a
// word that would start with a digit is empty.
template <typename Reader> std::string ReadOopWord(Reader& reader) {
    std::string word;
    char c;
    do {
        c = reader.Read();
    } while (c == ' ');
    c = AsciiUpper(c);
    if (!AsciiDigit(c)) {
        while (IsWordCharacter(c)) {
            word += c;
            c = AsciiUpper(reader.Read());
        }
    }
    reader.Back();
    return word;
}

// The command word after a "#": the word, or the one after "then" (which the
// game reads past, as "#if" leaves it).
template <typename Reader> std::string ReadOopCommand(Reader& reader) {
    std::string word = ReadOopWord(reader);
    if (word == "THEN") {
        word = ReadOopWord(reader);
    }
    return word;
}

// A number after any spaces, or -1 when there is none. The game's string
// keeps its first 20 digits, leading zeros count for nothing, and a number
// beyond its 16-bit 32767 is taken as none.
template <typename Reader> int32_t ReadOopValue(Reader& reader) {
    char c;
    do {
        c = reader.Read();
    } while (c == ' ');
    bool any = false;
    int32_t value = 0;
    size_t kept = 0;
    size_t significant = 0;
    for (; AsciiDigit(c); c = reader.Read()) {
        any = true;
        if (kept++ < 20 && (significant > 0 || c != '0') && ++significant <= 5) {
            value = value * 10 + (c - '0');
        }
    }
    reader.Back();
    if (!any || significant > 5 || value > 32767) {
        return -1;
    }
    return value;
}

// A direction after a command word: the turning words read the direction
// after them, and idle stays idle. `word` is the last word read.
template <typename Reader> OopDirection ReadOopDirection(Reader& reader, std::string& word) {
    for (;;) {
        word = ReadOopWord(reader);
        const OopDirection direction = DirectionOf(word);
        if (direction != OopDirection::kTurn) {
            return direction;
        }
    }
}
