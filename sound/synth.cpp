/*
 * Turns a run of timed note, rest and drum events into 16-bit samples of a PC speaker's square
 * wave. Event borders are worked out in whole sound ticks and only then turned into samples. Each
 * note code goes through the note table and the timer's divisor to a tone, while a drum picks a
 * new tone every millisecond. The constructor loads the first event, and rendering then pulls
 * further ones as the sample position reaches each event's end. Position, current event and wave
 * phase persist between calls, so the output does not depend on how it is cut into pieces.
 */
#include "sound/synth.h"

#include "clock/game_clock.h"

#include <algorithm>
#include <array>

namespace {

// The game's note table, octaves 1 to 6, C to B, in whole Hz. Taken as it
// is: computing it in floating point misses some of the C's by one.
constexpr std::array<std::array<int32_t, 12>, 6> kNoteTable = {{
    {64, 67, 71, 76, 80, 85, 90, 95, 101, 107, 114, 120},
    {128, 135, 143, 152, 161, 170, 181, 191, 203, 215, 228, 241},
    {256, 271, 287, 304, 322, 341, 362, 383, 406, 430, 456, 483},
    {512, 542, 574, 608, 645, 683, 724, 767, 812, 861, 912, 966},
    {1024, 1084, 1149, 1217, 1290, 1366, 1448, 1534, 1625, 1722, 1824, 1933},
    {2048, 2169, 2298, 2435, 2580, 2733, 2896, 3068, 3250, 3444, 3649, 3866},
}};

// Requested frequencies in Hz, one per 1 ms step, which still pass through the timer divisor: 3200
// becomes 1193182 / 372, about 3207.5 Hz. This drum lasts one step, the others fourteen.
constexpr std::array<int32_t, 1> kDrum0 = {3200};
constexpr std::array<int32_t, 14> kDrum1 = {1100, 1200, 1300, 1400, 1500, 1600, 1700,
                                            1800, 1900, 2000, 2100, 2200, 2300, 2400};
constexpr std::array<int32_t, 14> kDrum2 = {4800, 4800, 8000, 1600, 4800, 4800, 8000,
                                            1600, 4800, 4800, 8000, 1600, 4800, 4800};
constexpr std::array<int32_t, 14> kDrum4 = {500,  2556, 1929, 3776, 3386, 4517, 1385,
                                            1103, 4895, 3396, 874,  1616, 5124, 606};
constexpr std::array<int32_t, 14> kDrum5 = {1600, 1514, 1600, 821,  1600, 1715, 1600,
                                            911,  1600, 1968, 1600, 1490, 1600, 1722};
constexpr std::array<int32_t, 14> kDrum6 = {2200, 1760, 1760, 1320, 2640, 880,  2200,
                                            1760, 1760, 1320, 2640, 880,  2200, 1760};
constexpr std::array<int32_t, 14> kDrum7 = {688, 676, 664, 652, 640, 628, 616,
                                            604, 592, 580, 568, 556, 544, 532};
constexpr std::array<int32_t, 14> kDrum8 = {1207, 1224, 1163, 1127, 1159, 1236, 1269,
                                            1314, 1127, 1224, 1320, 1332, 1257, 1327};
constexpr std::array<int32_t, 14> kDrum9 = {378, 331, 316, 230, 224, 384, 480,
                                            320, 358, 412, 376, 621, 554, 426};

constexpr int32_t kSamplesPerDrumStep = kSampleRate / 1000; // 1 ms

// The integral of a unit square wave (high for the first half period) from
// phase 0 to `phase` in [0, 1); it is 0 at every whole period.
inline double SquareIntegral(double phase) {
    // Rises to 0.5 at half a period and falls back to 0, so phases 0.25 and 0.75 both give 0.25.
    return phase < 0.5 ? phase : 1.0 - phase;
}

} // namespace

// Adding half the denominator rounds to the nearest sample: tick 1 falls at 2636.42 and gives
// 2636, tick 2 at 5272.84 and gives 5273. One-tick events therefore differ in length by a sample.
// The product needs 128 bits, since 64 would overflow after some 58 million ticks.
uint64_t TickToSample(uint64_t tick) {
    // samples = tick * 65536 * 48000 / 1193181.67, in integers scaled by 100.
    constexpr unsigned __int128 kNumerator = kTimerChipCountsPerTick * kSampleRate * 100ull;
    constexpr unsigned __int128 kDenominator = kTimerChipCentihertz;
    return static_cast<uint64_t>((tick * kNumerator + kDenominator / 2) / kDenominator);
}

// The high four bits hold the octave and the low four the tone: code 48 is octave 3, tone 0, so
// 256 Hz. Tones 12 to 15 have no table entry.
int32_t NoteTableFrequency(uint8_t code) {
    const int octave = code / 16;
    const int tone = code % 16;
    if (octave < 1 || octave > 6 || tone >= 12) {
        return 0;
    }
    return kNoteTable[static_cast<size_t>(octave - 1)][static_cast<size_t>(tone)];
}

// At 18 Hz the divisor would be 66287, too large for the timer's 16 bits; the test also keeps zero
// out of the division. A request for 256 Hz gives divisor 4660 and a tone of about 256.05 Hz.
double SpeakerFrequency(int32_t hz) {
    if (hz <= 18) {
        return 0.0;
    }
    const int32_t divisor = 1193181 / hz;
    return 1193182.0 / divisor;
}

// The spans view constant arrays that live as long as the program, so callers may keep them. Drum
// 3 has no table and comes back empty.
std::span<const int32_t> DrumSteps(int32_t drum) {
    switch (drum) {
    case 0:
        return kDrum0;
    case 1:
        return kDrum1;
    case 2:
        return kDrum2;
    case 4:
        return kDrum4;
    case 5:
        return kDrum5;
    case 6:
        return kDrum6;
    case 7:
        return kDrum7;
    case 8:
        return kDrum8;
    case 9:
        return kDrum9;
    default:
        return {};
    }
}

namespace {

// A timeline held whole, given out event by event.
class TimelineSource : public EventSource {
public:
    explicit TimelineSource(Timeline timeline) : timeline_(std::move(timeline)) {}
    bool Next(TimedEvent& event) override {
        if (next_ >= timeline_.events.size()) {
            return false;
        }
        event = timeline_.events[next_++];
        return true;
    }

private:
    Timeline timeline_;
    size_t next_ = 0;
};

} // namespace

// The null source keeps the delegated constructor from pulling an event. The ticks are counted
// there, before the timeline is moved away below.
Synthesizer::Synthesizer(Timeline timeline, int16_t peak)
    : Synthesizer(nullptr, timeline.TotalTicks(), peak) {
    source_ = std::make_unique<TimelineSource>(std::move(timeline));
    EnterNextEvent(true);
}

Synthesizer::Synthesizer(std::unique_ptr<EventSource> source, uint64_t totalTicks, int16_t peak)
    : source_(std::move(source)), peak_(peak), total_(TickToSample(totalTicks)) {
    if (source_ != nullptr) {
        EnterNextEvent(true);
    }
}

void Synthesizer::EnterNextEvent(bool first) {
    // Must come before the source overwrites the old event, whose length is needed here.
    if (!first) {
        eventTick_ += event_.ticks;
    }
    if (!source_->Next(event_)) {
        // A source that ran dry early: silence to the end.
        event_ = {kRestCode, 0};
        eventStart_ = TickToSample(eventTick_);
        // Reaching to the total stops the renderer from asking the dry source again.
        eventEnd_ = total_;
        toneHz_ = 0.0;
        phase_ = 0.0;
        return;
    }
    eventStart_ = TickToSample(eventTick_);
    eventEnd_ = TickToSample(eventTick_ + event_.ticks);
    const uint8_t code = event_.code;
    const double hz = code < kFirstDrumCode ? SpeakerFrequency(NoteTableFrequency(code)) : 0.0;
    // A tone held on from the event before continues its wave unbroken.
    if (hz == 0.0 || hz != toneHz_) {
        phase_ = 0.0;
    }
    toneHz_ = hz;
}

// Needs a tone above 0, as it divides by the step, and below the sample rate, as the phase wraps
// once at most. At 480 Hz the step is 0.01: a sample from phase 0.495 to 0.505 straddles the edge
// and comes out 0, while one wholly in the first half gives the full peak.
void Synthesizer::RenderTone(int16_t* out, size_t count, double hz) {
    const double step = hz / kSampleRate;
    const double scale = peak_ / step;
    double phase = phase_;
    double before = SquareIntegral(phase);
    for (size_t i = 0; i < count; ++i) {
        phase += step;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        // Each sample is the wave's mean over the sample's span, which keeps
        // the edges where they fall between samples.
        const double after = SquareIntegral(phase);
        const double value = (after - before) * scale;
        before = after;
        out[i] = static_cast<int16_t>(RoundHalfAway(value));
    }
    phase_ = phase;
}

size_t Synthesizer::Render(std::span<int16_t> out) {
    size_t written = 0;
    while (written < out.size() && position_ < total_) {
        // A loop, because an event of no ticks ends where it starts and must be passed over.
        while (position_ >= eventEnd_) {
            EnterNextEvent(false);
        }
        const uint8_t code = event_.code;
        uint64_t end = eventEnd_;
        double hz = toneHz_;
        if (code >= kFirstDrumCode) {
            const std::span<const int32_t> steps = DrumSteps(code - kFirstDrumCode);
            // 100 samples into a drum is step 100 / 48 = 2, which runs until sample 144. The phase
            // carries over from one step to the next.
            const uint64_t step = (position_ - eventStart_) / kSamplesPerDrumStep;
            if (step < steps.size()) {
                end = std::min(end, eventStart_ + (step + 1) * kSamplesPerDrumStep);
                hz = SpeakerFrequency(steps[step]);
            } else {
                // Past its last step a drum is silent for the rest of its event.
                hz = 0.0;
            }
        }
        const size_t count =
            static_cast<size_t>(std::min<uint64_t>(end - position_, out.size() - written));
        int16_t* target = out.data() + written;
        if (hz > 0.0) {
            RenderTone(target, count, hz);
        } else {
            std::fill(target, target + count, int16_t{0});
        }
        written += count;
        position_ += count;
    }
    return written;
}

std::vector<int16_t> RenderTimeline(const Timeline& timeline, int16_t peak) {
    Synthesizer synth(timeline, peak);
    std::vector<int16_t> samples(synth.TotalSamples());
    // One call is enough, as the buffer has room for the whole length.
    synth.Render(samples);
    return samples;
}
