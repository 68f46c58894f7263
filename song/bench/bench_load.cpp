// Where a batch export's time goes: reading and checking the song file
// (LoadSongFile), building the module index, writing the export (formatting,
// writing and flushing to disk) and freeing the song, each the best of
// several runs.   bench_load SONG.ORL OUT
#include "fileio/file_io.h"
#include "song/song_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Milliseconds with their fraction, from a clock that never goes backwards.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_load SONG.ORL OUT\n");
        return 2;
    }
    // Milliseconds, far above any expected run, so that the first measurement replaces each of
    // them.
    double read = 1e9, parse = 1e9, load = 1e9, index = 1e9, write = 1e9, free = 1e9;
    // The minimum is kept because other work on the machine only adds time; later runs may also
    // find the file already cached.
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        std::string bytes;
        if (auto error = ReadWholeFile(argv[1], bytes)) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return 1;
        }
        read = std::min(read, Since(start));

        start = std::chrono::steady_clock::now();
        std::string problem;
        // The parsed song is a temporary that dies at the end of this condition, so the time
        // includes freeing it.
        if (!ParseSongFile(bytes, problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        parse = std::min(parse, Since(start));

        start = std::chrono::steady_clock::now();
        std::string error;
        // Held through a pointer so that reset() below can free the song at a chosen moment and be
        // timed alone.
        auto document = std::make_unique<std::optional<SongDocument>>(LoadSongFile(argv[1], error));
        if (!*document) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        load = std::min(load, Since(start));

        start = std::chrono::steady_clock::now();
        const ModuleIndex modules(*(*document)->song);
        index = std::min(index, Since(start));

        start = std::chrono::steady_clock::now();
        std::string warning;
        // The index is passed in ready-made, so its cost stays out of this figure. Each run writes
        // OUT again.
        if (auto problem =
                WriteExport(*(*document)->song, (*document)->order, modules, argv[2], warning)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return 1;
        }
        write = std::min(write, Since(start));

        start = std::chrono::steady_clock::now();
        // `modules` outlives the song by a few lines here, so nothing may look anything up in it
        // after this.
        document.reset();
        free = std::min(free, Since(start));
    }
    std::printf("read the file alone %.1f ms; check the bytes into the model and free it %.1f ms; "
                "load (read and check) %.1f ms; module index %.1f ms; write the export (format, "
                "write, fsync) %.1f ms; free the song %.1f ms\n",
                read, parse, load, index, write, free);
    return 0;
}
