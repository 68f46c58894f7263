// The MIDI import of a file against libsmf's own load of the same bytes,
// best of several runs each inside one process, and the song's memory.
// Usage: bench_midi_import FILE.MID [RUNS]
#include "convert/midi_songs.h"
#include "fileio/file_io.h"
#include "song/song_file.h"

#include <glib.h>
#include <smf.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Measures on the steady clock, which setting the system's time does not move, so a span can't
// come out negative.
double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Counts the bytes malloc has handed out and not yet got back, so freed memory still held by the
// process stays out of the figure.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_midi_import FILE.MID [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string bytes;
    if (auto problem = ReadWholeFile(argv[1], bytes)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // 1e9 seconds stands above any real timing, so the first run replaces it.
    double library = 1e9;
    double import = 1e9;
    size_t songBytes = 0;
    size_t songFileBytes = 0;
    MidiImportSummary summary;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        smf_t* smf = smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size()));
        library = std::min(library, Seconds(start));
        if (smf == nullptr) {
            std::fprintf(stderr, "libsmf cannot load %s\n", argv[1]);
            return 1;
        }
        // Freed outside the timed span, so that the ratio compares the two loads and not their
        // clean-up.
        smf_delete(smf);

        MidiImportOptions options;
        options.drums = true;
        std::string error;
        // Read anew in each run, after the earlier run's song is gone, so the difference below is
        // what this one import leaves alive.
        const size_t before = HeapInUse();
        start = std::chrono::steady_clock::now();
        std::optional<MidiImport> imported = ImportMidi(bytes, options, error);
        import = std::min(import, Seconds(start));
        if (!imported) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
        // Taken before FormatSongFile allocates its text. The last run's figure is printed; from
        // the second run on it leaves out the spelling tables, which the first import builds and
        // keeps.
        songBytes = HeapInUse() - before;
        songFileBytes = FormatSongFile(imported->document).size();
        summary = imported->summary;
    }
    std::printf("%s: %zu bytes, %llu notes read, %llu heard, %llu drums kept, %zu groups in %zu "
                "modules\n",
                argv[1], bytes.size(), static_cast<unsigned long long>(summary.notesRead),
                static_cast<unsigned long long>(summary.notesHeard),
                static_cast<unsigned long long>(summary.drumsKept), summary.groups,
                summary.modules);
    // Each best time is kept on its own, so the two in the ratio can come from different runs.
    std::printf("libsmf's load %.4f s, the import %.4f s, ratio %.2f (goal at most 2); "
                "the song holds %.2f MB in memory (%zu bytes as a song file)\n",
                library, import, import / library, static_cast<double>(songBytes) / 1e6,
                songFileBytes);
    return 0;
}
