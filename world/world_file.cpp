/*
 * Parses the bytes of a ZZT 3.2 world into boards and stats, finds programs by name, and rewrites
 * the bytes so that one stat gets a new program. ReadWorld checks the header, then walks the
 * boards by their length words and hands each to ReadBoard, so a damaged board is marked
 * unreadable without stopping the rest. Stats refer to their code by offset and stat index, so
 * StatCode and ReplaceStatCode need the same bytes the World was read from. A negative code length
 * links to an earlier stat's code; ReadBoard enforces that order, and StatsSharingCode relies on
 * it.
 */
#include "world/world_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr size_t kTileCount = static_cast<size_t>(kBoardWidth) * kBoardHeight;
constexpr size_t kWorldNameOffset = 29;
constexpr size_t kWorldNameCapacity = 20;

// Low byte first. The casts to unsigned char keep a byte such as FE from being sign-extended: FE
// FF gives 0xFFFE, not a value with stray high bits. The caller must have checked that `at + 1` is
// inside the bytes, since the index is not checked here.
uint16_t U16At(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The same two bytes read as two's complement: FE FF is -2, FF FF is -1.
int16_t I16At(std::string_view bytes, size_t at) {
    return static_cast<int16_t>(U16At(bytes, at));
}

// Overwrites two bytes in place, so no later offset moves. Negative values come in already cast to
// unsigned: a link of -3 is 0xFFFD and is stored as FD FF.
void PutU16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A Pascal string: the length byte, clamped to the capacity, then the text.
std::string PascalString(std::string_view bytes, size_t at, size_t capacity) {
    // The length byte goes through unsigned char, so 200 stays 200 and is then clamped, instead of
    // turning negative and becoming a huge size.
    const size_t length = std::min<size_t>(static_cast<unsigned char>(bytes[at]), capacity);
    return std::string(bytes.substr(at + 1, length));
}

std::string Where(int board, size_t offset) {
    return "board " + std::to_string(board) + ", offset " + std::to_string(offset) + ": ";
}

std::string Where(int board, int stat, size_t offset) {
    return "board " + std::to_string(board) + ", stat " + std::to_string(stat) + ", offset " +
           std::to_string(offset) + ": ";
}

// The first header word tells the format apart; gives a refusal for all but
// ZZT 3.2.
std::optional<std::string> CheckMark(std::string_view bytes) {
    if (bytes.size() < 2) {
        return "the file is too short to be a ZZT world (" + std::to_string(bytes.size()) +
               " bytes)";
    }
    // The tests below run from specific to general: -2 must be caught before the `< -1` test,
    // which would also match it. Only -1 gets past them all.
    const int16_t mark = I16At(bytes, 0);
    if (mark == -2) {
        return "this is a Super ZZT world (it starts with FE FF); only ZZT 3.2 worlds are "
               "supported";
    }
    if (mark < -1) {
        return "this world is of a newer format than ZZT 3.2 (its first word is " +
               std::to_string(mark) + "); only ZZT 3.2 worlds are supported";
    }
    if (mark > kGameMaxBoards) {
        // Text, a ZZM file, a song file: bytes no world begins with.
        char first[16];
        // Without the casts a byte above 7F could print as eight hex digits where char is signed.
        std::snprintf(first, sizeof first, "%02X %02X", static_cast<unsigned char>(bytes[0]),
                      static_cast<unsigned char>(bytes[1]));
        return std::string("this is not a ZZT world: a ZZT 3.2 world begins with the bytes FF "
                           "FF, this file with ") +
               first;
    }
    if (mark >= 0) {
        return "this is an old world without the ZZT 3.2 mark (FF FF); its first word, " +
               std::to_string(mark) + ", is a board count; such worlds are not supported";
    }
    // Comes after the format tests, so that a short file of another kind is refused for its format
    // and not for its size. ReadWorld relies on this check when it reads the world name and the
    // board count without testing the size again.
    if (bytes.size() < kWorldHeaderSize) {
        return "the header is cut short: " + std::to_string(bytes.size()) + " of " +
               std::to_string(kWorldHeaderSize) + " bytes";
    }
    return std::nullopt;
}

// Reads the board whose length word is at `board.offset`; the length has
// been checked against the file.
std::optional<std::string> ReadBoard(std::string_view bytes, WorldBoard& board) {
    // Returns nothing on success, otherwise the reason with its offset. Fields filled in before a
    // failure, such as the title, stay in `board`; ReadWorld clears the stats.
    const int n = board.number;
    const size_t end = board.End();
    size_t pos = board.Start();
    // Captures `pos` by reference, so it follows every advance. Both are unsigned: each advance
    // must come after a check against left(), or `pos` would pass `end` and the difference would
    // wrap to a huge number.
    auto left = [&] { return end - pos; };

    if (left() < kBoardTitleSize) {
        return Where(n, pos) + "the board ends inside its title (" + std::to_string(left()) +
               " of " + std::to_string(kBoardTitleSize) + " bytes)";
    }
    board.title = PascalString(bytes, pos, kBoardTitleSize - 1);
    pos += kBoardTitleSize;

    // The elements only, for telling objects from scrolls.
    std::array<uint8_t, kTileCount> elements{};
    size_t covered = 0;
    // Tiles are run-length coded in groups of three bytes: a count, an element, and a third byte
    // that is stepped over here. Each run covers at least one tile, so the loop ends.
    while (covered < kTileCount) {
        if (left() < 3) {
            return Where(n, pos) + "the board ends inside its tiles (" + std::to_string(covered) +
                   " of " + std::to_string(kTileCount) + " tiles covered)";
        }
        const unsigned count = static_cast<unsigned char>(bytes[pos]);
        // A count byte of 0 stands for 256, the one length a byte cannot hold. With 10 tiles left
        // to cover, such a run is cut to 10 below and `tilesCut` is set.
        size_t run = count == 0 ? 256 : count;
        if (covered + run > kTileCount) {
            // The game fills tiles until the board is full and reads on
            // after the run: the rest of it is lost.
            run = kTileCount - covered;
            board.tilesCut = true;
        }
        std::fill_n(elements.begin() + static_cast<std::ptrdiff_t>(covered), run,
                    static_cast<uint8_t>(bytes[pos + 1]));
        covered += run;
        pos += 3;
    }

    if (left() < kBoardInfoSize + 2) {
        return Where(n, pos) + "the board ends inside its board info and stat count (" +
               std::to_string(left()) + " of " + std::to_string(kBoardInfoSize + 2) + " bytes)";
    }
    pos += kBoardInfoSize;
    // The word is the index of the last stat, not the number of stats: 3 means four stats, 0 to 3,
    // and -1 means none, in which case the loop below does not run. Anything lower is refused.
    board.storedStatCount = I16At(bytes, pos);
    if (board.storedStatCount < -1) {
        return Where(n, pos) + "the stat count is negative (" +
               std::to_string(board.storedStatCount + 1) + " stats)";
    }
    pos += 2;

    // Stats are appended as their bytes are found, never reserved from the count.
    for (int s = 0; s <= board.storedStatCount; ++s) {
        if (left() < kStatRecordSize) {
            return Where(n, s, pos) + "the board ends inside the stat's record (" +
                   std::to_string(left()) + " of " + std::to_string(kStatRecordSize) +
                   " bytes; the stat count says " + std::to_string(board.storedStatCount + 1) +
                   " stats)";
        }
        WorldStat stat;
        stat.index = s;
        stat.recordOffset = pos;
        stat.x = static_cast<uint8_t>(bytes[pos]);
        stat.y = static_cast<uint8_t>(bytes[pos + 1]);
        stat.cycle = I16At(bytes, pos + kStatCycleField);
        stat.instructionPos = I16At(bytes, pos + kStatInstructionField);
        stat.codeLength = I16At(bytes, pos + kStatCodeLengthField);
        stat.codeOffset = pos + kStatRecordSize;
        // Stat coordinates count from 1 and the tiles are stored row by row, so (1,1) is
        // elements[0] and (1,2) is elements[kBoardWidth]. A stat outside the board has no tile to
        // look up, and its element keeps its initial value.
        if (stat.x >= 1 && stat.x <= kBoardWidth && stat.y >= 1 && stat.y <= kBoardHeight) {
            stat.element = elements[static_cast<size_t>(stat.y - 1) * kBoardWidth + stat.x - 1];
        }
        pos += kStatRecordSize;
        // Three cases: a positive length means that many code bytes follow the record, a negative
        // one is a link to another stat's code with no bytes of its own, and 0 means no code,
        // which leaves `codeHolder` unset.
        if (stat.codeLength > 0) {
            const auto length = static_cast<size_t>(stat.codeLength);
            if (left() < length) {
                return Where(n, s, stat.recordOffset + kStatCodeLengthField) + "the code length " +
                       std::to_string(length) + " runs " + std::to_string(length - left()) +
                       " bytes past the board's end (offset " + std::to_string(end) + ")";
            }
            stat.codeHolder = s;
            pos += length;
        } else if (stat.codeLength < 0) {
            // Widened to int before negating, because -(-32768) does not fit in 16 bits.
            const int link = -static_cast<int>(stat.codeLength);
            // Refusing links to the stat itself or to a later one rules out cycles and makes sure
            // that board.stats[link] below has already been appended.
            if (link >= s) {
                return Where(n, s, stat.recordOffset + kStatCodeLengthField) +
                       "the code is bound to stat " + std::to_string(link) +
                       ", which is not an earlier stat of this board";
            }
            // Copies the resolved holder, not the link, so chains collapse: if stat 2 has the
            // code, stat 5 links to 2 and stat 7 links to 5, then 5 and 7 both get holder 2. A
            // link to a stat without code inherits its lack of a holder.
            stat.codeHolder = board.stats[static_cast<size_t>(link)].codeHolder;
        }
        board.stats.push_back(stat);
    }
    board.bytesAfterStats = left();
    return std::nullopt;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_';
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// Returns nothing and sets `error` when the file as a whole cannot be walked. Damage inside one
// board does not count as that: the world is still returned, with the reason in that board's
// `unreadable`.
std::optional<World> ReadWorld(std::string_view bytes, std::string& error) {
    if (bytes.size() > kMaxWorldFileBytes) {
        error = "the file is " + GroupedNumber(static_cast<long long>(bytes.size())) +
                " bytes, more than a ZZT world can hold (" +
                GroupedNumber(static_cast<long long>(kMaxWorldFileBytes)) + ": the " +
                std::to_string(kWorldHeaderSize) + "-byte header and " +
                std::to_string(kGameMaxBoards) + " boards of up to 65,535 bytes)";
        return std::nullopt;
    }
    if (auto refusal = CheckMark(bytes)) {
        error = *refusal;
        return std::nullopt;
    }
    World world;
    world.name = PascalString(bytes, kWorldNameOffset, kWorldNameCapacity);
    // The word holds the number of the last board: 0 for a world of the title screen alone.
    const int16_t lastBoard = I16At(bytes, 2);
    // Kept apart from the other negative counts because -1 is a well-formed word for zero boards,
    // while lower values make no count at all.
    if (lastBoard == -1) {
        error = "header, offset 2: the world has no boards (the board count word is -1); even "
                "the title screen, board 0, is missing";
        return std::nullopt;
    }
    if (lastBoard < 0) {
        error = "header, offset 2: the board count is negative (" + std::to_string(lastBoard + 1) +
                " boards)";
        return std::nullopt;
    }
    size_t pos = kWorldHeaderSize;
    for (int b = 0; b <= lastBoard; ++b) {
        // `pos` is never beyond the end here: the header size was checked, and each board's length
        // is checked below before `pos` moves past it. The subtraction therefore cannot wrap.
        if (bytes.size() - pos < 2) {
            error = Where(b, pos) + "the file ends where the board's length word belongs (the " +
                    "header says " + std::to_string(lastBoard + 1) + " boards)";
            return std::nullopt;
        }
        WorldBoard board;
        board.number = b;
        board.offset = pos;
        board.length = U16At(bytes, pos);
        const size_t remaining = bytes.size() - pos - 2;
        if (board.length > remaining) {
            error = Where(b, pos) + "the length word says " + std::to_string(board.length) +
                    " bytes but only " + std::to_string(remaining) + " follow";
            return std::nullopt;
        }
        if (auto problem = ReadBoard(bytes, board)) {
            // The game could not open it; the others do not depend on it.
            board.unreadable = *problem;
            board.stats.clear();
            board.bytesAfterStats = 0;
        }
        // Goes by the length word and not by how far ReadBoard got, so the next board is found
        // even after an unreadable one.
        pos = board.End();
        world.boards.push_back(std::move(board));
    }
    world.trailingBytes = bytes.size() - pos;
    return world;
}

// Gives an empty string when there is nothing to warn about. ReadWorld accepts such worlds, so a
// caller that cares about the limit has to ask here.
std::string BoardCountWarning(const World& world) {
    if (world.boards.size() <= static_cast<size_t>(kGameMaxBoards)) {
        return {};
    }
    return std::to_string(world.boards.size()) + " boards, more than the game holds (" +
           std::to_string(kGameMaxBoards) + "): the world is made for an extended engine";
}

// The view points into `bytes` and is valid only as long as they are. A linked stat gives its
// holder's code; a stat whose links end at one without code gives an empty view.
std::string_view StatCode(std::string_view bytes, const WorldBoard& board, const WorldStat& stat) {
    if (stat.codeHolder < 0) {
        return {};
    }
    const WorldStat& holder = board.stats[static_cast<size_t>(stat.codeHolder)];
    return bytes.substr(holder.codeOffset, static_cast<size_t>(holder.codeLength));
}

// Takes the first word after the '@', skipping spaces: "@ Bob the guard" gives "Bob". The result
// is empty when the code does not start with '@' or when no name character follows.
std::string_view ProgramName(std::string_view code) {
    if (code.empty() || code[0] != '@') {
        return {};
    }
    size_t start = 1;
    while (start < code.size() && code[start] == ' ') {
        ++start;
    }
    size_t end = start;
    while (end < code.size() && IsNameChar(code[end])) {
        ++end;
    }
    return code.substr(start, end - start);
}

std::string_view ProgramNameLine(std::string_view code) {
    if (code.empty() || code[0] != '@') {
        return {};
    }
    const size_t end = code.find('\r');
    // `end` counts from the '@', which is left out of the result: in "@Door\r#end" the CR is at 5,
    // so 4 characters are taken. Without a CR, npos takes everything that is left.
    return code.substr(1, end == std::string_view::npos ? end : end - 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // The game reads words into a string of 20 characters: the rest of a
    // longer name is read past but not kept.
    a = a.substr(0, kNameSignificantChars);
    b = b.substr(0, kNameSignificantChars);
    // The sizes are compared first because std::equal with three iterators reads as many
    // characters from `b` as `a` has. Only ASCII letters are folded; other bytes must match
    // exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

std::vector<int> StatsNamed(std::string_view bytes, const WorldBoard& board,
                            std::string_view name) {
    std::vector<int> found;
    // Stats without a name give an empty ProgramName, so an empty `name` would match all of them.
    if (name.empty()) {
        return found;
    }
    for (const WorldStat& stat : board.stats) {
        if (stat.index > 0 && SameName(ProgramName(StatCode(bytes, board, stat)), name)) {
            found.push_back(stat.index);
        }
    }
    return found;
}

// Lists the other stats affected by a change to `stat`'s code, in ascending order: those that run
// the same bytes and those whose links pass through it. `stat` must be a valid index into
// board.stats.
std::vector<int> StatsSharingCode(const WorldBoard& board, int stat) {
    const size_t count = board.stats.size();
    // throughTarget[s]: s's links lead through `stat`.
    std::vector<bool> throughTarget(count, false);
    std::vector<int> sharing;
    const int holder = board.stats[static_cast<size_t>(stat)].codeHolder;
    for (size_t s = 0; s < count; ++s) {
        const WorldStat& other = board.stats[s];
        if (other.codeLength < 0) {
            const int link = -static_cast<int>(other.codeLength);
            // One forward pass is enough, since a link names an earlier stat whose entry is
            // already settled.
            throughTarget[s] = link == stat || throughTarget[static_cast<size_t>(link)];
        }
        if (other.index == stat) {
            continue;
        }
        // The links matter when the target has no code: if stat 3 has length 0 and stat 5 links to
        // it, neither has a holder, yet 5 depends on 3. The `holder >= 0` test keeps unrelated
        // stats without code from counting as sharing.
        if (throughTarget[s] || (holder >= 0 && other.codeHolder == holder)) {
            sharing.push_back(other.index);
        }
    }
    return sharing;
}

// The lines are views into `code`, without their CRs. A CR at the end adds no empty line:
// "a\r\rb\r" gives "a", "" and "b".
std::vector<std::string_view> ProgramLines(std::string_view code) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < code.size()) {
        size_t end = code.find('\r', start);
        if (end == std::string_view::npos) {
            end = code.size();
        }
        lines.push_back(code.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Builds a program with CR line ends from text that may use LF, CR LF or CR. Name line "Bob" with
// "x\r\ny" gives "@Bob\rx\ry\r"; with no lines it gives just "@Bob\r".
std::string NamedProgram(std::string_view nameLine, std::string_view lines) {
    std::string program = "@";
    program.append(nameLine);
    program += '\r';
    for (size_t i = 0; i < lines.size(); ++i) {
        const char c = lines[i];
        if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
            continue; // the LF that follows makes the CR
        }
        program += c == '\n' ? '\r' : c;
    }
    // Ends the last line if the text did not, without adding an empty line when it did.
    if (!lines.empty() && program.back() != '\r') {
        program += '\r';
    }
    return program;
}

std::string StatText(const WorldStat& stat) {
    return "stat " + std::to_string(stat.index) + " at (" + std::to_string(stat.x) + "," +
           std::to_string(stat.y) + ")";
}

std::string StatListText(const WorldBoard& board, const std::vector<int>& stats) {
    std::string text;
    for (size_t i = 0; i < stats.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += StatText(board.stats[static_cast<size_t>(stats[i])]);
    }
    return text;
}

std::string GroupedNumber(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return value < 0 ? "-" + digits : digits;
}

std::string GroupedCount(size_t n, const char* one, const char* many) {
    return GroupedNumber(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

// Gives stat `stat` the program `code` for itself alone, while stats that shared the old one keep
// it. Returns the reason for a refusal, or nothing on success. `out` is assigned only on success,
// and `world` still describes the old bytes, so its offsets must not be used with `out`.
std::optional<std::string> ReplaceStatCode(std::string_view bytes, const World& world,
                                           size_t boardIndex, int stat, std::string_view code,
                                           SharedCode shared, std::string& out) {
    if (boardIndex >= world.boards.size()) {
        return "the world has no board " + std::to_string(boardIndex);
    }
    const WorldBoard& board = world.boards[boardIndex];
    if (!board.unreadable.empty()) {
        return "board " + std::to_string(board.number) + " is unreadable: " + board.unreadable;
    }
    if (stat < 0 || static_cast<size_t>(stat) >= board.stats.size()) {
        return "board " + std::to_string(board.number) + " has no stat " + std::to_string(stat);
    }
    const WorldStat& target = board.stats[static_cast<size_t>(stat)];
    const std::vector<int> sharing = StatsSharingCode(board, stat);
    if (!sharing.empty() && shared == SharedCode::kRefuse) {
        std::string names;
        for (size_t i = 0; i < sharing.size(); ++i) {
            names += i == 0 ? "" : (i + 1 == sharing.size() ? " and " : ", ");
            names += StatText(board.stats[static_cast<size_t>(sharing[i])]);
        }
        return "board " + std::to_string(board.number) + ": " + StatText(target) +
               " shares its code with " + names;
    }

    // Field writes land on record bytes, outside every replaced code range,
    // so they are made at their offsets in `bytes` before the code moves.
    struct FieldWrite {
        size_t at;
        int16_t value;
    };
    // Replaces `remove` bytes at `at` with `insert`. With `remove` at 0 it is a plain insertion.
    struct Splice {
        size_t at;
        size_t remove;
        std::string_view insert;
    };
    std::vector<FieldWrite> fields;
    std::vector<Splice> splices;
    // Signed and wide, so that a shorter program can subtract and an oversized one shows its true
    // size in the refusal below.
    long long newLength = board.length;

    // A linked target owns no bytes, so its new code is inserted right after its record and the
    // holder's code is left alone.
    const size_t ownLength = target.codeLength > 0 ? static_cast<size_t>(target.codeLength) : 0;
    // The old position was counted in the old code, so the new program starts from its beginning.
    fields.push_back({target.recordOffset + kStatInstructionField, 0});
    // Only written once the size is checked, so the cast cannot wrap.
    fields.push_back(
        {target.recordOffset + kStatCodeLengthField, static_cast<int16_t>(code.size())});
    splices.push_back({target.codeOffset, ownLength, code});
    newLength += static_cast<long long>(code.size()) - static_cast<long long>(ownLength);

    if (!sharing.empty()) {
        // Who now answers for the links that named the target.
        int16_t newLink = 0;
        // Example: stat 2 has 100 bytes and stats 4 and 6 link to it. Giving 2 a program of 30
        // bytes makes 4 the heir: it gets length 100 and a copy of the old bytes after its record,
        // 6 is relinked to -4, and the board grows by 30.
        if (target.codeLength > 0) {
            // The first stat after the target that ran its bytes takes them over.
            const WorldStat* heir = nullptr;
            for (int s : sharing) {
                if (s > stat && board.stats[static_cast<size_t>(s)].codeHolder == stat) {
                    heir = &board.stats[static_cast<size_t>(s)];
                    break;
                }
            }
            if (heir != nullptr) {
                fields.push_back({heir->recordOffset + kStatCodeLengthField, target.codeLength});
                splices.push_back(
                    {heir->codeOffset, 0, bytes.substr(target.codeOffset, ownLength)});
                newLength += static_cast<long long>(ownLength);
                newLink = static_cast<int16_t>(-heir->index);
            }
        } else {
            // Cuts the target out of the chain: if 6 links to 4 and 4 to 2, replacing the code of
            // 4 makes 6 link to 2. If the target had no code, this is 0 and its followers end up
            // with none too.
            newLink = target.codeLength; // the target's own link, or none
        }
        for (int s : sharing) {
            const WorldStat& other = board.stats[static_cast<size_t>(s)];
            // Only direct links to the target change; longer chains still lead through stats that
            // are put right here. The heir is skipped, because its length field already has a
            // write of its own and a link would overwrite it.
            if (other.codeLength == -stat && -newLink != other.index) {
                fields.push_back({other.recordOffset + kStatCodeLengthField, newLink});
            }
        }
    }

    // Checked before anything is built. A board already over the limit is refused too, unless the
    // new code brings it back under.
    if (newLength > static_cast<long long>(kMaxBoardBytes)) {
        return "board " + std::to_string(board.number) + " would be " + GroupedNumber(newLength) +
               " bytes, over the game's limit of " +
               GroupedNumber(static_cast<long long>(kMaxBoardBytes)) + " by " +
               GroupedNumber(newLength - static_cast<long long>(kMaxBoardBytes));
    }

    std::string result(bytes);
    for (const FieldWrite& f : fields) {
        PutU16(result, f.at, static_cast<uint16_t>(f.value));
    }
    // From the back, so that the offsets of the splices still to come hold.
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.at > b.at; });
    for (const Splice& s : splices) {
        result.replace(s.at, s.remove, s.insert);
    }
    // The length word lies ahead of all the splices, so its offset still holds. Later boards shift
    // as a whole and need no changes, since they are found by adding up lengths.
    PutU16(result, board.offset, static_cast<uint16_t>(newLength));
    out = std::move(result);
    return std::nullopt;
}
