// The music of one playback: a timeline held whole, or a song's events
// pulled as the synthesizer renders them, so that a long song never sits in
// memory as a timeline.
#pragma once

#include "sound/music.h"
#include "sound/synth.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
        std::vector<size_t> ends;  // one past each line's last character
        std::vector<int32_t> rows; // per line: the row of the list it was taken from

        // `row` -1: the line's own index (a module whose lines are its rows).
        void Add(std::string_view line, int32_t row = -1) {
            text += line;
            rows.push_back(row >= 0 ? row : static_cast<int32_t>(ends.size()));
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
    // The first entry plays from this line of its module on (playing from
    // a line in the middle of a song).
    size_t firstLine = 0;
};

// Where a stretch of the music comes from: one line of a SongPieces.
struct LinePlace {
    size_t entry = 0;  // index into SongPieces::order
    size_t module = 0; // index into SongPieces::modules
    int32_t row = 0;   // the line's row, as SongPieces::Module::rows gives it

    bool operator==(const LinePlace&) const = default;
};

// Where each line's sound starts, in samples of the music: written by the
// event source as the synthesizer pulls the line's first event (on the
// device's thread), read by the window as the music plays. Lines that make
// no sound leave no mark. Marks the reader has passed are dropped, so the
// track holds only what the device has pulled and not yet been heard.
class LineTrack {
public:
    void Add(uint64_t startSample, LinePlace place);
    // The line sounding at sample `position`: the last mark at or before
    // it; nullopt before the first. Drops the marks before that one, so
    // positions must not go back.
    std::optional<LinePlace> At(uint64_t position);

private:
    std::mutex mutex_;
    std::deque<std::pair<uint64_t, LinePlace>> marks_;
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
    // Where each line starts, filled as the synthesizer renders; null for
    // music of no lines (a timeline).
    std::shared_ptr<LineTrack> Lines() const { return lines_; }
    void SetLines(std::shared_ptr<LineTrack> lines) { lines_ = std::move(lines); }

private:
    Timeline timeline_;
    std::shared_ptr<LineTrack> lines_;
    std::unique_ptr<EventSource> events_;
    uint64_t ticks_ = 0;
};

// The song's music as written: its length from each module measured once,
// its events parsed a line at a time as they are rendered, each line's
// start marked in the music's LineTrack as it is reached.
PlaybackMusic WrittenSongMusic(std::shared_ptr<const SongPieces> song);
