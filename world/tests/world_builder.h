// A writer of small ZZT 3.2 worlds for tests, written from the file's layout
// alone (not from the reader), with every byte the reader must keep filled
// with something other than zero: unused header bytes, string padding, the
// stats' pointer and unused bytes, bytes after the stats and after the last
// board.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace world_test {

inline void PutI16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// A Pascal string of `capacity`, the unused part filled with `pad`.
inline std::string PascalText(const std::string& text, size_t capacity, char pad) {
    std::string out(1, static_cast<char>(text.size()));
    out += text.substr(0, capacity);
    out.append(capacity - std::min(text.size(), capacity), pad);
    return out;
}

struct StatLayout {
    uint8_t x = 1;
    uint8_t y = 1;
    int cycle = 3;
    int instructionPos = 0;
    std::string code; // its own code, when bindTo is 0
    int bindTo = 0;   // > 0: runs the code of that earlier stat
    int element = 36; // the tile put under it on the board (36 is an object)
};

// Stat 0 of a board: the player at (30,12), cycle 1, on a player tile (4).
inline StatLayout PlayerStat() {
    return StatLayout{30, 12, 1, 0, "", 0, 4};
}

struct BoardLayout {
    std::string title = "Board";
    std::vector<StatLayout> stats; // stat 0 is the player; one at (30,12) if empty
    std::string afterStats;        // bytes kept after the last stat
    bool zeroCounts = false;       // write 256-tile runs with a count of 0
    int lastRunOver = 0;           // the last run of tiles goes this far past tile 1500
    std::string raw = {};          // when set, the board's bytes as they are (say, garbage)
};

struct WorldLayout {
    std::string name = "TESTWORLD";
    std::vector<BoardLayout> boards;
    std::string trailing; // bytes after the last board
};

// The 86 bytes of board info, with a message and its padding.
inline std::string BoardInfo() {
    std::string info;
    info += static_cast<char>(255);  // max shots
    info += '\0';                    // not dark
    info += std::string{1, 2, 3, 4}; // neighbours
    info += '\0';                    // re-enter when zapped
    info += PascalText("hello", 58, 'm');
    info += static_cast<char>(30); // player start
    info += static_cast<char>(12);
    PutI16(info, 0);         // time limit
    info.append(16, '\x5A'); // padding
    return info;
}

// The tile runs of a board whose tiles are empty (element 0) but for each
// stat's element at its position; runs cross row ends, as the game's do.
inline std::string Tiles(const BoardLayout& board) {
    std::vector<std::pair<uint8_t, uint8_t>> tiles(60 * 25, {0, 0x0F});
    for (const StatLayout& s : board.stats) {
        if (s.x >= 1 && s.x <= 60 && s.y >= 1 && s.y <= 25) {
            tiles[static_cast<size_t>(s.y - 1) * 60 + s.x - 1] = {static_cast<uint8_t>(s.element),
                                                                  0x1E};
        }
    }
    const size_t maxRun = board.zeroCounts ? 256 : 255;
    std::string out;
    for (size_t i = 0; i < tiles.size();) {
        size_t run = 1;
        while (i + run < tiles.size() && run < maxRun && tiles[i + run] == tiles[i]) {
            ++run;
        }
        out += static_cast<char>(run == 256 ? 0 : run);
        out += static_cast<char>(tiles[i].first);
        out += static_cast<char>(tiles[i].second);
        i += run;
    }
    if (board.lastRunOver > 0) {
        // Some editors write a last run longer than the board; the game stops at tile 1500.
        const size_t last = out.size() - 3;
        const size_t count = static_cast<unsigned char>(out[last]);
        out[last] = static_cast<char>(std::min<size_t>(count + board.lastRunOver, 255));
    }
    return out;
}

inline std::string StatRecord(const StatLayout& s, int index) {
    std::string r;
    r += static_cast<char>(s.x);
    r += static_cast<char>(s.y);
    PutI16(r, 0); // step x
    PutI16(r, 0); // step y
    PutI16(r, s.cycle);
    r += std::string{7, 8, 9}; // P1, P2, P3
    PutI16(r, -1);             // follower
    PutI16(r, -1);             // leader
    r += '\0';                 // under: empty
    r += '\x0F';
    r += std::string{'\xDE', '\xAD', '\xBE', static_cast<char>(index)}; // pointer
    PutI16(r, s.instructionPos);
    PutI16(r, s.bindTo > 0 ? -s.bindTo : static_cast<int>(s.code.size()));
    r += std::string{'u', 'n', 'u', 's', 'e', 'd', '!', static_cast<char>(index)};
    return r;
}

inline std::string BoardBytes(BoardLayout board) {
    if (!board.raw.empty()) {
        return board.raw;
    }
    if (board.stats.empty()) {
        board.stats.push_back(PlayerStat());
    }
    std::string b = PascalText(board.title, 50, 't');
    b += Tiles(board);
    b += BoardInfo();
    PutI16(b, static_cast<int>(board.stats.size()) - 1);
    for (size_t i = 0; i < board.stats.size(); ++i) {
        const StatLayout& s = board.stats[i];
        b += StatRecord(s, static_cast<int>(i));
        if (s.bindTo == 0) {
            b += s.code;
        }
    }
    b += board.afterStats;
    return b;
}

inline std::string Header(const WorldLayout& world) {
    std::string h;
    PutI16(h, -1);
    PutI16(h, static_cast<int>(world.boards.size()) - 1);
    PutI16(h, 5);  // ammo
    PutI16(h, 10); // gems
    h += std::string(7, '\0');
    PutI16(h, 100); // health
    PutI16(h, 0);   // start board
    PutI16(h, 0);
    PutI16(h, 0);
    PutI16(h, 0);
    PutI16(h, 0x4321); // unused
    PutI16(h, 0);      // score
    h += PascalText(world.name, 20, 'n');
    for (int f = 0; f < 10; ++f) {
        h += PascalText(f == 0 ? "FLAG" : "", 20, static_cast<char>('a' + f));
    }
    PutI16(h, 0);
    PutI16(h, 0);
    h += '\0'; // not a saved game
    for (size_t i = h.size(); i < 512; ++i) {
        h += static_cast<char>(i * 7 + 1); // unused, kept by every writer
    }
    return h;
}

inline std::string BuildWorld(const WorldLayout& world) {
    std::string out = Header(world);
    for (const BoardLayout& board : world.boards) {
        const std::string bytes = BoardBytes(board);
        PutI16(out, static_cast<int>(bytes.size()));
        out += bytes;
    }
    out += world.trailing;
    return out;
}

} // namespace world_test
