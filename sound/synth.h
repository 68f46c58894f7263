// The PC speaker as the game drives it: a square wave per note, 1 ms steps
// per drum, silence for rests, rendered at 48 kHz, 16-bit mono.
#pragma once

#include "sound/music.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

inline constexpr int32_t kSampleRate = 48000;
// About -12 dBFS: loud enough to hear, far from clipping.
inline constexpr int16_t kDefaultPeak = 8231;

// The first sample of sound tick `tick`, counted from the start: the exact
// tick length (65536 / 1193181.67 s) rounded once per boundary, so no error
// adds up over a song.
uint64_t TickToSample(uint64_t tick);

// The game's table frequency for a note code in Hz, 0 for a silent slot,
// a rest or a drum.
int32_t NoteTableFrequency(uint8_t code);

// The tone the speaker makes for a requested frequency: the timer divisor is
// 1193181 / hz (truncated), the tone 1193182 / divisor. 0 Hz (silence) for
// 18 Hz or less.
double SpeakerFrequency(int32_t hz);

// The 1 ms steps of drum n in Hz; empty for a drum the game cannot play.
std::span<const int32_t> DrumSteps(int32_t drum);

// Gives a timeline's events one at a time, so a song can be rendered while
// it is read and never sit in memory whole.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Puts the next event into `event`; false when there are no more.
    virtual bool Next(TimedEvent& event) = 0;
};

// Rounds to the nearest integer, halves away from zero, exactly as
// std::lround does for |value| < 2^31, without a library call: the
// fractional part value - trunc(value) is exact in floating point.
inline int32_t RoundHalfAway(double value) {
    const auto whole = static_cast<int32_t>(value); // truncates toward zero
    const double fraction = value - whole;
    if (fraction >= 0.5) {
        return whole + 1;
    }
    if (fraction <= -0.5) {
        return whole - 1;
    }
    return whole;
}

// Renders a timeline in pieces, so playback can pull as it goes and a long
// song need not sit in memory.
class Synthesizer {
public:
    explicit Synthesizer(Timeline timeline, int16_t peak = kDefaultPeak);
    // Pulls the events from `source` as it renders. The source must give
    // `totalTicks` ticks in all: the length is fixed up front, so a WAV
    // header can be written first. Should it give fewer, the rest is
    // silence; events past the total are not heard.
    Synthesizer(std::unique_ptr<EventSource> source, uint64_t totalTicks,
                int16_t peak = kDefaultPeak);

    uint64_t TotalSamples() const { return total_; }
    uint64_t Position() const { return position_; }
    bool Finished() const { return position_ >= total_; }

    // Writes the next samples into `out` and gives how many; fewer than
    // out.size() only at the end.
    size_t Render(std::span<int16_t> out);

private:
    // Moves on to the source's next event (the first when `first`).
    void EnterNextEvent(bool first);
    void RenderTone(int16_t* out, size_t count, double hz);

    std::unique_ptr<EventSource> source_;
    double peak_;
    uint64_t total_ = 0;
    uint64_t position_ = 0;

    TimedEvent event_;        // the event `position_` lies in
    uint64_t eventStart_ = 0; // its first sample
    uint64_t eventEnd_ = 0;   // one past its last sample
    uint64_t eventTick_ = 0;  // its first tick
    double toneHz_ = 0;       // the tone being held, 0 when silent
    double phase_ = 0;        // in periods, kept across a held tone
};

// The whole timeline at once.
std::vector<int16_t> RenderTimeline(const Timeline& timeline, int16_t peak = kDefaultPeak);
