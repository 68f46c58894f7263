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
    explicit PiecesSource(std::shared_ptr<const SongPieces> song) : song_(std::move(song)) {}

    bool Next(TimedEvent& event) override {
        while (next_ >= events_.size()) {
            if (!ParseNextLine()) {
                return false;
            }
        }
        const SoundEvent e = events_[next_++];
        event = {e.code, EventTicks(e)};
        return true;
    }

private:
    bool ParseNextLine() {
        while (entry_ < song_->order.size() &&
               line_ >= song_->modules[song_->order[entry_]].Lines()) {
            ++entry_;
            line_ = 0;
        }
        if (entry_ >= song_->order.size()) {
            return false;
        }
        events_ = ParsePlayLine(song_->modules[song_->order[entry_]].Line(line_++)).events;
        next_ = 0;
        return true;
    }

    std::shared_ptr<const SongPieces> song_;
    size_t entry_ = 0;
    size_t line_ = 0;
    std::vector<SoundEvent> events_; // the current line's
    size_t next_ = 0;
};

} // namespace

PlaybackMusic::PlaybackMusic(Timeline timeline) : timeline_(std::move(timeline)) {
    ticks_ = timeline_.TotalTicks();
}

PlaybackMusic::PlaybackMusic(std::unique_ptr<EventSource> events, uint64_t ticks)
    : events_(std::move(events)), ticks_(ticks) {}

uint64_t PlaybackMusic::TotalTicks() const {
    return ticks_;
}

Synthesizer PlaybackMusic::TakeSynthesizer() {
    if (events_ != nullptr) {
        return Synthesizer(std::move(events_), ticks_);
    }
    return Synthesizer(std::move(timeline_));
}

PlaybackMusic WrittenSongMusic(std::shared_ptr<const SongPieces> song) {
    std::vector<uint64_t> moduleTicks;
    moduleTicks.reserve(song->modules.size());
    for (const SongPieces::Module& module : song->modules) {
        uint64_t ticks = 0;
        for (size_t l = 0; l < module.Lines(); ++l) {
            ticks += ParsePlayLine(module.Line(l)).Ticks();
        }
        moduleTicks.push_back(ticks);
    }
    uint64_t ticks = 0;
    for (size_t module : song->order) {
        ticks = std::min(kTickCap, ticks + moduleTicks[module]);
    }
    return PlaybackMusic(std::make_unique<PiecesSource>(std::move(song)), ticks);
}
