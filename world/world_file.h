// ZZT 3.2 world files (.ZZT) on bytes in memory: reading and checking the
// whole layout, object names and program lines, and replacing one stat's
// code while every other byte of the file stays as it was.
//
// A World is a map of a byte string that the caller keeps: it holds offsets
// into those bytes and copies of a few fields, never the bytes themselves,
// and is valid only for the exact bytes it was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kWorldHeaderSize = 512;
inline constexpr int kBoardWidth = 60;
inline constexpr int kBoardHeight = 25;
inline constexpr size_t kBoardTitleSize = 51; // string[50]
inline constexpr size_t kBoardInfoSize = 86;
inline constexpr size_t kStatRecordSize = 33;
// The game reads a board into a buffer of this size without checking.
inline constexpr size_t kMaxBoardBytes = 20000;
inline constexpr int kGameMaxStats = 151; // the player and 150 more
inline constexpr int kGameMaxBoards = 101;
// The largest world file the format can hold for the game: the header and kGameMaxBoards
// boards, each at the most its 16-bit length word can say (6,619,749 bytes). Anything
// larger is no world the game could load; readers refuse it before reading further.
inline constexpr size_t kMaxWorldFileBytes = kWorldHeaderSize + kGameMaxBoards * (2 + 65535);

// Offsets of the fields inside a 33-byte stat record.
inline constexpr size_t kStatCycleField = 6;
inline constexpr size_t kStatInstructionField = 21;
inline constexpr size_t kStatCodeLengthField = 23;

inline constexpr int kElementScroll = 10;
inline constexpr int kElementObject = 36;

// One stat as the file stores it. Offsets count from the start of the file.
struct WorldStat {
    int index = 0; // 0 is the player
    size_t recordOffset = 0;
    uint8_t x = 0; // 1-based board column
    uint8_t y = 0;
    int16_t cycle = 0;
    int16_t instructionPos = 0; // -1: the program has stopped
    // As stored: > 0 the length of its own code, which follows the record;
    // < 0 it runs the code of the earlier stat -codeLength; 0 no code.
    int16_t codeLength = 0;
    size_t codeOffset = 0; // just past the record, where own code starts
    // The stat whose bytes it runs, with links followed; -1 when none.
    int codeHolder = -1;
    // The tile element at its position; -1 when it stands off the board.
    int element = -1;
};

struct WorldBoard {
    int number = 0;    // 0 is the title screen
    size_t offset = 0; // of the length word
    uint16_t length = 0;
    // Why the game could not open the board (its bytes end before what they
    // hold, a code link goes nowhere, ...), naming the offset; empty when it
    // reads. An unreadable board has no stats here; its bytes are kept as
    // they are, and the other boards stay usable.
    std::string unreadable;
    // The last run of tiles went past tile 1500: the game, as this reader,
    // stops the tiles there and reads the board info right after the run.
    bool tilesCut = false;
    std::string title;           // the string's bytes, code page 437
    int16_t storedStatCount = 0; // the number of stats - 1, as stored
    std::vector<WorldStat> stats;
    size_t bytesAfterStats = 0; // between the last stat and the board's end

    size_t Start() const { return offset + 2; }
    size_t End() const { return offset + 2 + length; }
};

struct World {
    std::string name; // code page 437
    std::vector<WorldBoard> boards;
    size_t trailingBytes = 0; // after the last board
};

// Reads and checks a whole world as the game reads it: the header's mark,
// every board's length word against the bytes that follow, the tiles up to
// tile 1500 of the 60 x 25 (a last run that goes past it is cut there, as
// the game cuts it), the stat count, every stat record and code length, and
// every code link pointing to an earlier stat of the same board. Nothing is
// read past the end and nothing is reserved from a count. A board whose
// bytes do not hold what they say is kept as unreadable
// (WorldBoard::unreadable, naming the board, the stat where there is one and
// the offset) and the next board is found by its length word. The whole
// world is refused, with nullopt and `error` set to one line (the caller
// adds the file name), only where the boards cannot be found: the header or
// a length word runs past the file's end. Super ZZT worlds and worlds
// without the ZZT 3.2 mark are refused with a message that says so, and so
// are a world of no boards and one over kMaxWorldFileBytes. Linear in the
// size of the file.
std::optional<World> ReadWorld(std::string_view bytes, std::string& error);

// A warning when the world holds more boards than the game can (101): made
// for an extended engine. Empty otherwise.
std::string BoardCountWarning(const World& world);

// The code a stat runs (its holder's bytes); empty when it has none.
std::string_view StatCode(std::string_view bytes, const WorldBoard& board, const WorldStat& stat);

// The name a program gives its object: the word after a leading "@" (spaces
// skipped, then ASCII letters, digits, ":" and "_"), spelt as stored. Empty
// when the program does not begin with "@" or the word is empty.
std::string_view ProgramName(std::string_view code);

// The first line of a program that begins with "@", without the "@" and the
// CR: the name word and whatever follows it, which the game shows as the
// title of the object's text windows ("@Old Man" is named OLD, titled
// "Old Man"). Empty when the program does not begin with "@".
std::string_view ProgramNameLine(std::string_view code);

// The characters of a name the game compares; it reads past the others.
inline constexpr size_t kNameSignificantChars = 20;

// True when two names are the same word as the game compares them: ASCII
// case folded, on their first kNameSignificantChars characters.
bool SameName(std::string_view a, std::string_view b);

// The stats of `board` other than the player whose program is named `name`.
std::vector<int> StatsNamed(std::string_view bytes, const WorldBoard& board, std::string_view name);

// The other stats whose program would change with `stat`'s: those that run
// the same bytes, and those whose links lead through it. In index order.
std::vector<int> StatsSharingCode(const WorldBoard& board, int stat);

// A program's lines: split at CR; the CR after the last line ends it and
// adds no empty line.
std::vector<std::string_view> ProgramLines(std::string_view code);

// "@" + `nameLine` (as ProgramNameLine gives it), CR, then `lines` with
// every line end (CR LF, LF or CR) made a CR as the game stores it; a last
// line without an end gets one.
std::string NamedProgram(std::string_view nameLine, std::string_view lines);

// What to do when other stats run the target's code.
enum class SharedCode {
    kRefuse,      // refuse, naming them
    kGiveOwnCode, // the target gets its own code, the others keep theirs
};

// Gives stat `stat` of board `boardIndex` the program `code`. The result
// differs from `bytes` only in that board's length word, the stat's code
// length, its code and its instruction position (reset to 0, the top). With
// kGiveOwnCode the stats that ran the old code keep running it: the first of
// them that ran it through a link gets the bytes as its own, and links to
// the target are moved to a stat that still runs the old code; only their
// code lengths change. A target that ran another stat's code is unbound, the
// other stat's bytes untouched. On refusal (others share the code under
// kRefuse; the board would exceed kMaxBoardBytes, with the figures) gives
// the message and leaves `out` as it was. Linear in the size of the file.
std::optional<std::string> ReplaceStatCode(std::string_view bytes, const World& world,
                                           size_t boardIndex, int stat, std::string_view code,
                                           SharedCode shared, std::string& out);

// "stat 3 at (10,5)", as messages name a stat.
std::string StatText(const WorldStat& stat);

// "stat 3 at (10,5), stat 5 at (12,5)": the stats of `board` numbered in `stats`.
std::string StatListText(const WorldBoard& board, const std::vector<int>& stats);

// A number with thousands separators: 20000 -> "20,000".
std::string GroupedNumber(long long value);

// A grouped count with its noun: "1 byte", "20,000 bytes".
std::string GroupedCount(size_t n, const char* one, const char* many);
