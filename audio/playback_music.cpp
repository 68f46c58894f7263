/*
 * Feeds a synthesizer either from a whole timeline or from a song whose lines are parsed only when
 * their events are asked for. For a song, the total length is measured first, then an event source
 * walks the entries in order and marks in a shared track the sample at which each sounding line
 * starts. The rendering side adds marks while the listening side looks them up by position, so the
 * track has a lock of its own.
 */
#include "audio/playback_music.h"

#include "sound/play_text.h"

#include <algorithm>
#include <utility>

namespace {

// Sums stop growing past this, far beyond any song a person plays to its
// end, so no sum can wrap.
constexpr uint64_t kTickCap = uint64_t{1} << 60;

// The entries' lines in order, parsed as the synthesizer reaches them.
class PiecesSource : public EventSource {
public:
    PiecesSource(std::shared_ptr<const SongPieces> song, std::shared_ptr<LineTrack> track)
        : song_(std::move(song)), track_(std::move(track)), line_(song_->firstLine) {}

    bool Next(TimedEvent& event) override {
        // A loop, because a line may parse to no events and the next one must then be tried.
        while (next_ >= events_.size()) {
            if (!ParseNextLine()) {
                return false;
            }
        }
        if (next_ == 0) {
            // The line's first event: its sound starts where the
            // synthesizer will start this event.
            track_->Add(TickToSample(tick_), place_);
        }
        const SoundEvent e = events_[next_++];
        event = {e.code, EventTicks(e)};
        // Running sum of the lengths handed out: after events of 4 and 2 ticks, the next line is
        // marked at the sample of tick 6.
        tick_ = std::min(kTickCap, tick_ + event.ticks);
        return true;
    }

private:
    bool ParseNextLine() {
        // Passes over modules without lines, and over a first entry whose start line lies beyond
        // its module's end.
        while (entry_ < song_->order.size() &&
               line_ >= song_->modules[song_->order[entry_]].Lines()) {
            ++entry_;
            line_ = 0;
        }
        if (entry_ >= song_->order.size()) {
            return false;
        }
        const size_t module = song_->order[entry_];
        const SongPieces::Module& piece = song_->modules[module];
        // The row is read before line_ moves on in the next statement. The entry is kept beside
        // the module because the order may name one module several times.
        place_ = {entry_, module, piece.rows[line_]};
        events_ = ParsePlayLine(piece.Line(line_++)).events;
        next_ = 0;
        return true;
    }

    std::shared_ptr<const SongPieces> song_;
    std::shared_ptr<LineTrack> track_;
    size_t entry_ = 0;
    size_t line_ = 0;
    std::vector<SoundEvent> events_; // the current line's
    size_t next_ = 0;
    LinePlace place_;   // the current line's
    uint64_t tick_ = 0; // where the next event starts
};

} // namespace

void LineTrack::Add(uint64_t startSample, LinePlace place) {
    std::lock_guard lock(mutex_);
    marks_.emplace_back(startSample, place);
}

std::optional<LinePlace> LineTrack::At(uint64_t position) {
    std::lock_guard lock(mutex_);
    // With marks at 0, 100 and 250, position 120 drops the mark at 0 and answers with the one at
    // 100. The last mark is always kept, as its line may still be sounding.
    while (marks_.size() > 1 && marks_[1].first <= position) {
        marks_.pop_front();
    }
    if (marks_.empty() || marks_.front().first > position) {
        return std::nullopt;
    }
    return marks_.front().second;
}

PlaybackMusic::PlaybackMusic(Timeline timeline) : timeline_(std::move(timeline)) {
    // Measured from the member, since the parameter has already been moved from.
    ticks_ = timeline_.TotalTicks();
}

PlaybackMusic::PlaybackMusic(std::unique_ptr<EventSource> events, uint64_t ticks)
    : events_(std::move(events)), ticks_(ticks) {}

uint64_t PlaybackMusic::TotalTicks() const {
    return ticks_;
}

Synthesizer PlaybackMusic::TakeSynthesizer() {
    if (events_ != nullptr) {
        // The length is handed over with the events, because a pulled source cannot be measured
        // without using it up.
        return Synthesizer(std::move(events_), ticks_);
    }
    return Synthesizer(std::move(timeline_));
}

// Each index in the order must be below the number of modules. Modules of 100 and 40 ticks in the
// order 0, 1, 0, starting after 30 ticks of the first, give 240 - 30 = 210.
PlaybackMusic WrittenSongMusic(std::shared_ptr<const SongPieces> song) {
    std::vector<uint64_t> moduleTicks;
    moduleTicks.reserve(song->modules.size());
    uint64_t skipped = 0; // the first entry's lines before the one it starts at
    for (size_t m = 0; m < song->modules.size(); ++m) {
        const SongPieces::Module& module = song->modules[m];
        uint64_t ticks = 0;
        for (size_t l = 0; l < module.Lines(); ++l) {
            const uint64_t lineTicks = ParsePlayLine(module.Line(l)).Ticks();
            ticks = std::min(kTickCap, ticks + lineTicks);
            if (!song->order.empty() && m == song->order.front() && l < song->firstLine) {
                skipped = std::min(kTickCap, skipped + lineTicks);
            }
        }
        moduleTicks.push_back(ticks);
    }
    uint64_t ticks = 0;
    for (size_t module : song->order) {
        ticks = std::min(kTickCap, ticks + moduleTicks[module]);
    }
    // A sum at the cap is no longer exact, so nothing is taken off it. Below the cap, the skipped
    // ticks are part of the first entry's, so the subtraction cannot wrap.
    if (ticks < kTickCap) {
        ticks -= skipped;
    }
    auto track = std::make_shared<LineTrack>();
    // The event source and the music share one track: the first writes the marks, and the second
    // hands them to the reader.
    PlaybackMusic music(std::make_unique<PiecesSource>(std::move(song), track), ticks);
    music.SetLines(std::move(track));
    return music;
}
