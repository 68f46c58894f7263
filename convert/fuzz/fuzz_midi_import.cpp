// Feeds arbitrary bytes to the MIDI import, with options taken from the
// first byte. A file it refuses gives one line; a song it makes holds only
// #PLAY lines that ZZT's editor takes, plays for exactly the length the
// summary gives, and can be saved.
#include "convert/midi_songs.h"
#include "song/song_file.h"
#include "sound/music.h"
#include "sound/play_split.h"
#include "sound/play_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t choice = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    MidiImportOptions options;
    options.drums = (choice & 1) != 0;
    options.realTime = (choice & 2) != 0;
    options.voice =
        (choice & 4) != 0 ? MidiImportOptions::Voice::kLow : MidiImportOptions::Voice::kHigh;
    options.bars = 1 + (choice >> 3 & 3);
    if ((choice & 0x20) != 0) {
        options.channel = 1 + (choice >> 6);
    }
    std::string error;
    const std::optional<MidiImport> imported = ImportMidi(bytes, options, error);
    if (!imported) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    const SongDocument& document = imported->document;
    Check(!UnwritableLine(*document.song).has_value());
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(document.song->modules)) {
        for (const std::string& line : LineTexts(module)) {
            Check(IsPlayCommand(line));
            Check(line.size() <= 6 + static_cast<size_t>(kEditorNoteChars));
        }
    }
    const Timeline written =
        WrittenTimeline(SplitLines(FormatExport(*document.song, document.order)));
    Check(written.TotalTicks() == imported->summary.ticks);
    Check(imported->summary.notesHeard + imported->summary.hiddenByVoice +
              imported->summary.shorterThanTick ==
          imported->summary.notesRead);
    return 0;
}
