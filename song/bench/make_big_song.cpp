// Writes a large song file for the benchmarks:
//   make_big_song OUT [MODULES [LINES]]   (default 20000 modules of 50 lines)
#include "fileio/file_io.h"
#include "song/song_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_big_song OUT [MODULES [LINES]]\n");
        return 2;
    }
    // A count that is not a number makes std::stoi throw and ends the program; 0 modules writes a
    // song without any.
    const int modules = argc > 2 ? std::stoi(argv[2]) : 20000;
    const int lines = argc > 3 ? std::stoi(argv[3]) : 50;
    const char* notes[] = {"t+c-dq.e#x", "w3.gab!", "s012456789", "i+c+c+c-c-c-c", "h.x q33 c"};
    Song song(Song::NoModules{});
    std::vector<int32_t> order;
    for (int m = 1; m <= modules; ++m) {
        auto* module = new ModuleBucket(m);
        for (int l = 0; l < lines; ++l) {
            module->lines->Append(
                new LineBucket("#PLAY " + std::string(notes[(m + l) % 5]) + std::to_string(l)));
        }
        song.modules.Append(module);
        order.push_back(m);
    }
    if (auto error = WriteFileAtomically(argv[1], FormatSongFile(song, order))) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    return 0;
}
