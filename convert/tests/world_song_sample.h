// The world and the song that the tests of the world conversions and of
// the world commands share.
#pragma once

#include "world/tests/world_builder.h"

#include <string>

namespace world_song_sample {

using world_test::BoardLayout;
using world_test::PlayerStat;
using world_test::StatLayout;
using world_test::WorldLayout;

inline const std::string kGuard = "@guard\r#walk n\r";

// Board 1 holds @Piano, an unnamed object, @guard with stat 5 bound to it,
// a scroll named @note and two bytes after the stats; board 2 has two
// different programs both named @twin.
inline WorldLayout Sample() {
    WorldLayout w;
    w.boards.push_back(BoardLayout{"Title screen", {}, "", false});
    w.boards.push_back(BoardLayout{
        "Music room",
        {PlayerStat(), StatLayout{10, 5, 3, 9, "@Piano\r#PLAY cdef\r/i\r#play  gab\r", 0, 36},
         StatLayout{11, 5, 2, 0, "#play c\r", 0, 36}, StatLayout{12, 5, 3, 0, kGuard, 0, 36},
         StatLayout{1, 25, 0, -1, "@still\r#play c\r", 0, 36}, StatLayout{13, 5, 3, 0, "", 3, 36},
         StatLayout{60, 1, 1, 0, "@note\rRead me.\r", 0, 10}},
        "\x01\x02",
        true});
    w.boards.push_back(BoardLayout{"Twins",
                                   {PlayerStat(), StatLayout{2, 2, 1, 0, "@twin\r#play c\r", 0, 36},
                                    StatLayout{3, 2, 1, 0, "@TWIN\r#play d\r", 0, 36}},
                                   "",
                                   false});
    w.trailing = "TAIL";
    return w;
}

// Order 1 2 1; module 1 has two lines, module 2 one.
inline const std::string kSong = "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n"
                                 "1 2\r\n#PLAY e.f ~!\r\n";
inline const std::string kSongLines = "#PLAY c\r#PLAY d\r#PLAY e.f\r#PLAY c\r#PLAY d\r";

} // namespace world_song_sample
