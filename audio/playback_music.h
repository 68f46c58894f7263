// The music of one playback: a timeline held whole, or a song's events
// pulled as the synthesizer renders them, so that a long song never sits in
// memory as a timeline.
#pragma once

#include "sound/music.h"
#include "sound/synth.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A song's music as Export writes it, copied from the song at once so that
// the window may change the song while it plays. Each module is held once,
// however often the song order names it.
struct SongPieces {
    // One module's lines end to end in one text, so that copying a big
    // song costs an allocation per module, not per line.
    struct Module {
        std::string text;
        std::vector<size_t> ends; // one past each line's last character

        void Add(std::string_view line) {
            text += line;
            ends.push_back(text.size());
        }
        size_t Lines() const { return ends.size(); }
        std::string_view Line(size_t i) const {
            const size_t start = i == 0 ? 0 : ends[i - 1];
            return std::string_view(text).substr(start, ends[i] - start);
        }
    };
    // Each module's lines, split as the export text splits them.
    std::vector<Module> modules;
    // Per song entry with a module, that module's index in `modules`.
    std::vector<size_t> order;
};

class PlaybackMusic {
public:
    PlaybackMusic() = default;
    PlaybackMusic(Timeline timeline); // NOLINT: a timeline is music as it stands
    // Events that add up to `ticks` ticks.
    PlaybackMusic(std::unique_ptr<EventSource> events, uint64_t ticks);

    uint64_t TotalTicks() const;
    // The synthesizer that renders it; the music is used up.
    Synthesizer TakeSynthesizer();

private:
    Timeline timeline_;
    std::unique_ptr<EventSource> events_;
    uint64_t ticks_ = 0;
};

// The song's music as written: its length from each module measured once,
// its events parsed a line at a time as they are rendered.
PlaybackMusic WrittenSongMusic(std::shared_ptr<const SongPieces> song);
