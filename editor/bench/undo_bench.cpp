// The undo history's memory beside the song's: a hundred steps of each kind
// the window takes, on a song of one 20,000-line module and on a song of
// 500 modules of 40 lines, driven through the history as the window drives
// it (capture after each step, the sequence list stored into the module as a
// module switch stores it). Prints the song file's size, the bytes the
// history counts, the heap's growth as malloc reports it, and the time a
// step's capture and record take.
#include "editor/undo_history.h"
#include "song/list_widget.h"
#include "song/song.h"
#include "song/song_file.h"
#include "sound/play_transpose.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives "#PLAY ", one length letter and 12 to 27 notes (12 plus 0 to 15), so 19 to 34 characters.
// Each call advances the caller's generator, so the order of calls decides the lines.
std::string RandomLine(std::mt19937& rng) {
    static const std::string kNotes = "cdefgabx";
    static const std::string kLengths = "tsiq";
    std::string line = "#PLAY ";
    line += kLengths[rng() % kLengths.size()];
    const size_t n = 12 + rng() % 16;
    for (size_t i = 0; i < n; ++i) {
        line += kNotes[rng() % kNotes.size()];
    }
    return line;
}

// Counts bytes in blocks still in use, not freed ones malloc keeps for later, so the difference of
// two readings is net growth.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Stands in for the editor window: the three lists, the song and the history, without any widgets.
// Steps edit `sequence` directly, and the song's module stays behind until the lines are stored
// back.
struct Window {
    MemoryListWidget songList, moduleList, sequence;
    Song song{Song::NoModules{}};
    UndoHistory history{kUndoSteps};

    EditorState Capture() {
        return history.Capture(songList, moduleList, sequence, song, EditorView{});
    }
    // Needs a song with at least one module, since the first one is dereferenced unchecked.
    ModuleBucket& Shown() { return *song.modules.First<ModuleBucket>(); }
    void ShowFirst() {
        EmptyList(sequence);
        for (const LineBucket& line : Buckets<const LineBucket>(*Shown().lines)) {
            sequence.InsertString(-1, line.text);
        }
    }
};

// The generator is seeded afresh on each call, so the same shape gives the same song and the kinds
// of step are measured from equal starts.
std::unique_ptr<Window> MakeSong(int modules, int lines) {
    auto window = std::make_unique<Window>();
    std::mt19937 rng(7);
    for (int m = 1; m <= modules; ++m) {
        auto* module = new ModuleBucket(m);
        for (int i = 0; i < lines; ++i) {
            module->lines->Append(new LineBucket(RandomLine(rng)));
        }
        window->song.modules.Append(module);
        window->moduleList.InsertString(-1, NumberText(m));
    }
    window->songList.InsertString(-1, "01");
    window->ShowFirst();
    // Comes last, so that the history starts from the finished song and not from a half-filled
    // one.
    window->history.Reset(window->Capture());
    return window;
}

// Builds its own window, so one kind of step leaves nothing behind for the next.
void Measure(const char* songName, int modules, int lines, const char* stepName,
             const std::function<void(Window&, int)>& step) {
    auto window = MakeSong(modules, lines);
    // Formatted before the heap is first read, so this text is not counted as growth.
    const std::string file = FormatSongFile(window->song, {1});
    const size_t startBytes = window->history.Bytes();
    const size_t startHeap = HeapInUse();
    double seconds = 0;
    for (int i = 0; i < static_cast<int>(kUndoSteps); ++i) {
        // Runs before the clock starts: the edit itself is not part of the time printed.
        step(*window, i);
        const auto t0 = std::chrono::steady_clock::now();
        window->history.Record("step", window->Capture());
        // Every tenth step the module is stored, as showing another module stores it.
        if (i % 10 == 9) {
            // Happens at i = 9, 19, 29 and so on. The module catches up with the sequence list,
            // and Fold hands the history that state without another Record. Both calls count in
            // the time, spread over the average.
            window->Shown().TakeLines(window->sequence);
            window->history.Fold(window->Capture());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const size_t bytes = window->history.Bytes() - startBytes;
    const size_t heap = HeapInUse() - startHeap;
    std::printf("  %-34s %-28s history +%8.1f KB (%5.2f x the file), heap +%8.1f KB, "
                "%.2f ms a step\n",
                songName, stepName, static_cast<double>(bytes) / 1024,
                static_cast<double>(bytes) / static_cast<double>(file.size()),
                static_cast<double>(heap) / 1024, seconds * 1000 / kUndoSteps);
}

// Replaces each row in place, so the row count is the same after each turn. The text is copied out
// before its row is deleted.
void TransposeSequence(Window& w, int semitones) {
    for (int32_t row = 0; row < w.sequence.GetCount(); ++row) {
        const std::string text = TextAt(w.sequence, row);
        w.sequence.DeleteString(row);
        w.sequence.InsertString(row, TransposePlayLine(text, semitones).text);
    }
}

} // namespace

int main() {
    struct SongShape {
        const char* name;
        int modules;
        int lines;
    };
    const SongShape shapes[] = {{"1 module of 20,000 lines", 1, 20000},
                                {"500 modules of 40 lines", 500, 40}};
    // Feeds the typed lines only; the songs come from MakeSong's own generator.
    std::mt19937 rng(11);
    for (const SongShape& shape : shapes) {
        // Serves just the two sizes printed below; each Measure makes its own song.
        auto sample = MakeSong(shape.modules, shape.lines);
        std::printf("%s: song file %zu bytes; the history of the song as loaded: %zu bytes\n",
                    shape.name, FormatSongFile(sample->song, {1}).size(), sample->history.Bytes());
        Measure(shape.name, shape.modules, shape.lines, "100 lines typed", [&](Window& w, int i) {
            // The large stride scatters the edits: with 20,000 rows, steps 1, 2 and 3 hit rows
            // 7919, 15838 and 3757.
            const int32_t row = static_cast<int32_t>((i * 7919) % w.sequence.GetCount());
            w.sequence.DeleteString(row);
            w.sequence.InsertString(row, RandomLine(rng));
        });
        Measure(shape.name, shape.modules, shape.lines, "100 Move Down", [&](Window& w, int i) {
            // The last row is never chosen, as it has no row below to move to. With 40 rows, step
            // 1 gives 104729 % 39 = 14, so row 14 moves to 15.
            const int32_t row = static_cast<int32_t>((i * 104729) % (w.sequence.GetCount() - 1));
            const std::string text = TextAt(w.sequence, row);
            w.sequence.DeleteString(row);
            w.sequence.InsertString(row + 1, text);
        });
        Measure(shape.name, shape.modules, shape.lines, "100 New Line",
                [&](Window& w, int) { w.sequence.InsertString(-1, kDefaultLine); });
        Measure(shape.name, shape.modules, shape.lines, "100 module transpositions",
                [&](Window& w, int i) { TransposeSequence(w, i % 2 == 0 ? 1 : -1); });
    }
    return 0;
}
