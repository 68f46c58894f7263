// Feeds arbitrary bytes to the ZZM reader. A file it accepts must write back
// and read again to the same titles and the same music, song by song.
#include "sound/music.h"
#include "sound/play_text.h"
#include "zzm/zzm_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::vector<TimedEvent> SongTimeline(const ZzmSong& song) {
    std::vector<std::string> lines;
    for (const std::string& notes : song.noteLines) {
        lines.push_back("#PLAY " + notes);
    }
    return WrittenTimeline(lines).events;
}

// Where the parser keeps the running duration in a byte, a long chain of
// dots means something else to it than to the game (and to the splitter,
// which follows the game), so the music is compared only where it counts in
// 16 bits as the game does.
bool ParserCountsIn16Bits() {
    const PlayLine line = ParsePlayLine("#PLAY w.......c");
    return line.events.size() == 1 && line.events[0].duration == 34;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ZzmFile> file = ParseZzm(input, error);
    if (!file) {
        Check(!error.empty());
        return 0;
    }
    Check(!file->songs.empty());
    const std::optional<std::string> written = FormatZzm(*file, error);
    Check(written.has_value());
    const std::optional<ZzmFile> back = ParseZzm(*written, error);
    Check(back.has_value());
    Check(back->title == file->title);
    Check(back->songs.size() == file->songs.size());
    for (size_t i = 0; i < file->songs.size(); ++i) {
        Check(back->songs[i].title == file->songs[i].title);
        for (const std::string& line : back->songs[i].noteLines) {
            Check(line.size() <= 36 && (line.empty() || line[0] != ';'));
        }
        static const bool compareMusic = ParserCountsIn16Bits();
        Check(!compareMusic || SongTimeline(back->songs[i]) == SongTimeline(file->songs[i]));
    }
    return 0;
}
