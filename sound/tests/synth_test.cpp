#include "sound/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kSamplesPerTick = 65536.0 * kSampleRate / 1193181.67;

// Renders in uneven pieces, as a player pulling from a device would.
std::vector<int16_t> RenderInPieces(const Timeline& timeline, size_t piece) {
    Synthesizer synth(timeline);
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(piece);
    for (size_t n; (n = synth.Render(buffer)) > 0;) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    EXPECT_TRUE(synth.Finished());
    return all;
}

// The frequency of a held tone, from the times its wave crosses zero.
double MeasuredFrequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i) {
        const double a = s[i - 1];
        const double b = s[i];
        if ((a < 0) != (b < 0)) {
            crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
        }
    }
    if (crossings.size() < 3) {
        return 0.0;
    }
    const double halfPeriods = static_cast<double>(crossings.size() - 1);
    return halfPeriods / 2.0 / ((crossings.back() - crossings.front()) / kSampleRate);
}

TEST(Synthesizer, TenThousandTicksLastTheExactNumberOfSamples) {
    // Ten thousand one-tick events: a rounding per event would be off by
    // thousands of samples by the end.
    Timeline timeline;
    for (int i = 0; i < 10000; ++i) {
        timeline.events.push_back({static_cast<uint8_t>(i % 2 == 0 ? 48 : 0), 1});
    }
    const std::vector<int16_t> samples = RenderInPieces(timeline, 1000);
    const double exact = 10000 * kSamplesPerTick;
    EXPECT_NEAR(static_cast<double>(samples.size()), exact, 1.0);

    // And the last note starts where tick 9998 starts, to the sample.
    size_t lastStart = samples.size();
    while (lastStart > 0 && samples[lastStart - 1] == 0) {
        --lastStart; // the final rest
    }
    while (lastStart > 0 && samples[lastStart - 1] != 0) {
        --lastStart; // the final note
    }
    EXPECT_NEAR(static_cast<double>(lastStart), 9998 * kSamplesPerTick, 1.0);
}

TEST(Synthesizer, TickBoundariesFollowTheExactTickLength) {
    for (uint64_t tick : {1ull, 2ull, 7ull, 10000ull, 1000000ull}) {
        EXPECT_NEAR(static_cast<double>(TickToSample(tick)), tick * kSamplesPerTick, 0.5);
    }
}

struct ToneCase {
    uint8_t code;
    int32_t tableHz;
};

class HeldNote : public testing::TestWithParam<ToneCase> {};

TEST_P(HeldNote, SoundsAtTheSpeakersFrequency) {
    const ToneCase c = GetParam();
    EXPECT_EQ(NoteTableFrequency(c.code), c.tableHz);
    const std::vector<int16_t> s = RenderTimeline({{{c.code, 32}}});
    const double expected = 1193182.0 / (1193181 / c.tableHz);
    // Tighter than the 2 Hz (C6) to 11 Hz (A#6) by which the divisor moves
    // the highest notes off their table frequency.
    EXPECT_NEAR(MeasuredFrequency(s, 0, s.size()), expected, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Notes, HeldNote,
                         testing::Values(ToneCase{16, 64}, ToneCase{48, 256}, ToneCase{73, 861},
                                         ToneCase{99, 2435}, ToneCase{107, 3866}, ToneCase{49, 271},
                                         ToneCase{96, 2048}, ToneCase{106, 3649},
                                         ToneCase{27, 120}));

TEST(Synthesizer, RepeatedNotesMergeIntoOneTone) {
    const std::vector<int16_t> split = RenderTimeline({{{57, 8}, {57, 3}, {57, 5}}});
    const std::vector<int16_t> held = RenderTimeline({{{57, 16}}});
    EXPECT_EQ(split, held);
}

TEST(Synthesizer, PeaksNearMinus12dBFS) {
    const std::vector<int16_t> s = RenderTimeline({{{48, 8}, {107, 8}, {241, 8}}});
    int peak = 0;
    for (int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    const double dbfs = 20.0 * std::log10(peak / 32768.0);
    EXPECT_NEAR(dbfs, -12.0, 0.5);
}

TEST(Synthesizer, RestsAndSilentSlotsAreSilent) {
    // A rest, C!3 and B#3 (unused slots), C!1, a drum the game lacks, B#6.
    const std::vector<int16_t> s =
        RenderTimeline({{{0, 4}, {47, 4}, {60, 4}, {15, 4}, {243, 4}, {108, 4}}});
    EXPECT_EQ(s.size(), TickToSample(24));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
}

class DrumBurst : public testing::TestWithParam<int> {};

TEST_P(DrumBurst, Sounds1msPerStepThenFallsSilent) {
    const int drum = GetParam();
    const size_t steps = drum == 0 ? 1 : 14;
    ASSERT_EQ(DrumSteps(drum).size(), steps);
    // After a held note, so a burst that ran late would show.
    const std::vector<int16_t> s =
        RenderTimeline({{{48, 2}, {static_cast<uint8_t>(240 + drum), 4}}});
    const size_t start = TickToSample(2);
    ASSERT_NE(s[start], 0);
    size_t last = s.size();
    while (last > start && s[last - 1] == 0) {
        --last;
    }
    // 1 ms is 48 samples; the last one may just touch zero.
    EXPECT_NEAR(static_cast<double>(last - start), static_cast<double>(steps * 48), 1.0);
    EXPECT_EQ(s.size(), TickToSample(6));
}

INSTANTIATE_TEST_SUITE_P(Drums, DrumBurst, testing::Values(0, 1, 2, 4, 5, 6, 7, 8, 9));

// The drums' 1 ms steps as the game plays them, written out from its rules.
std::vector<int32_t> GameDrum(int drum) {
    std::vector<int32_t> steps;
    for (int i = 1; i <= 14; ++i) {
        const int k = i - 1;
        switch (drum) {
        case 1:
            steps.push_back(100 * i + 1000);
            break;
        case 2:
            steps.push_back(std::array{4800, 4800, 8000, 1600}[k % 4]);
            break;
        case 4:
            steps.push_back(std::array{500, 2556, 1929, 3776, 3386, 4517, 1385, 1103, 4895, 3396,
                                       874, 1616, 5124, 606}[k]);
            break;
        case 5:
            steps.push_back(std::array{1600, 1514, 1600, 821, 1600, 1715, 1600, 911, 1600, 1968,
                                       1600, 1490, 1600, 1722}[k]);
            break;
        case 6:
            steps.push_back(std::array{2200, 1760, 1760, 1320, 2640, 880}[k % 6]);
            break;
        case 7:
            steps.push_back(700 - 12 * i);
            break;
        case 8:
            steps.push_back(std::array{1207, 1224, 1163, 1127, 1159, 1236, 1269, 1314, 1127, 1224,
                                       1320, 1332, 1257, 1327}[k]);
            break;
        case 9:
            steps.push_back(std::array{378, 331, 316, 230, 224, 384, 480, 320, 358, 412, 376, 621,
                                       554, 426}[k]);
            break;
        default:
            break;
        }
    }
    if (drum == 0) {
        steps = {3200};
    }
    return steps;
}

TEST(DrumSteps, AreTheGamesSteps) {
    for (int drum = 0; drum <= 9; ++drum) {
        const std::span<const int32_t> steps = DrumSteps(drum);
        EXPECT_EQ(std::vector<int32_t>(steps.begin(), steps.end()), GameDrum(drum)) << drum;
    }
    EXPECT_TRUE(DrumSteps(-1).empty());
    EXPECT_TRUE(DrumSteps(10).empty());
}

TEST(Synthesizer, EveryDrumStepSoundsAtItsOwnPitch) {
    // Each step that is high enough to hold a few half periods in its 1 ms
    // is measured alone, so a step out of place, too long or at the wrong
    // pitch shows.
    constexpr size_t kPerStep = kSampleRate / 1000;
    int measured = 0;
    for (int drum : {1, 2, 4, 5, 6, 8}) {
        const std::vector<int16_t> s = RenderTimeline({{{static_cast<uint8_t>(240 + drum), 1}}});
        const std::vector<int32_t> steps = GameDrum(drum);
        for (size_t k = 0; k < steps.size(); ++k) {
            if (steps[k] < 2000) {
                continue; // fewer than three half periods in 1 ms
            }
            const double expected = SpeakerFrequency(steps[k]);
            const double got = MeasuredFrequency(s, k * kPerStep, (k + 1) * kPerStep);
            EXPECT_NEAR(got, expected, expected * 0.02) << "drum " << drum << " step " << k;
            ++measured;
        }
    }
    EXPECT_GT(measured, 20); // the filter above left enough steps to mean something
}

TEST(Synthesizer, DrumStepsHaveTheirOwnPitch) {
    // Drum 1 climbs from 1100 Hz to 2400 Hz in 100 Hz steps of 1 ms: measure
    // the last steps, long enough to hold several periods.
    const std::vector<int16_t> s = RenderTimeline({{{241, 1}}});
    const size_t perStep = kSampleRate / 1000;
    EXPECT_NEAR(MeasuredFrequency(s, 10 * perStep, 14 * perStep), 2250, 150);
    EXPECT_NEAR(MeasuredFrequency(s, 0, 4 * perStep), 1250, 150);
}

TEST(Synthesizer, RendersTheSameInAnyPieces) {
    const Timeline timeline = {{{48, 3}, {241, 2}, {0, 1}, {107, 5}, {247, 1}, {16, 0}}};
    const std::vector<int16_t> whole = RenderTimeline(timeline);
    EXPECT_EQ(whole.size(), TickToSample(3 + 2 + 1 + 5 + 1));
    for (size_t piece : {1u, 47u, 480u, 100000u}) {
        EXPECT_EQ(RenderInPieces(timeline, piece), whole) << piece;
    }
}

TEST(Synthesizer, EmptyTimelineGivesNoSamples) {
    Synthesizer synth(Timeline{});
    std::vector<int16_t> buffer(16);
    EXPECT_EQ(synth.Render(buffer), 0u);
    EXPECT_TRUE(synth.Finished());
}

// Gives a timeline's events one by one, and counts how many were taken.
class CountingSource : public EventSource {
public:
    explicit CountingSource(std::vector<TimedEvent> e, size_t* taken)
        : events(std::move(e)), taken_(taken) {}
    bool Next(TimedEvent& event) override {
        if (*taken_ >= events.size()) {
            return false;
        }
        event = events[(*taken_)++];
        return true;
    }

private:
    std::vector<TimedEvent> events;
    size_t* taken_;
};

TEST(Synthesizer, AStreamedSourceSoundsLikeTheWholeTimeline) {
    const Timeline timeline = {
        {{48, 3}, {48, 0}, {241, 2}, {0, 1}, {107, 5}, {107, 2}, {247, 1}, {16, 0}, {60, 9}}};
    const std::vector<int16_t> whole = RenderTimeline(timeline);
    for (size_t piece : {1u, 333u, 100000u}) {
        size_t taken = 0;
        Synthesizer synth(std::make_unique<CountingSource>(timeline.events, &taken),
                          timeline.TotalTicks());
        ASSERT_EQ(synth.TotalSamples(), whole.size());
        std::vector<int16_t> all;
        std::vector<int16_t> buffer(piece);
        for (size_t n; (n = synth.Render(buffer)) > 0;) {
            all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        }
        EXPECT_EQ(all, whole) << piece;
    }
    // Events are pulled as the render reaches them, not up front.
    size_t taken = 0;
    Synthesizer synth(std::make_unique<CountingSource>(timeline.events, &taken),
                      timeline.TotalTicks());
    std::array<int16_t, 1> one;
    synth.Render(one);
    EXPECT_EQ(taken, 1u);
}

TEST(Synthesizer, ASourceThatEndsEarlyIsFollowedBySilence) {
    size_t taken = 0;
    const std::vector<TimedEvent> events = {{48, 4}};
    Synthesizer synth(std::make_unique<CountingSource>(events, &taken), 10);
    std::vector<int16_t> all(TickToSample(10) + 5);
    EXPECT_EQ(synth.Render(all), TickToSample(10));
    const std::vector<int16_t> tone = RenderTimeline({events});
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), all.begin()));
    EXPECT_TRUE(std::all_of(all.begin() + static_cast<ptrdiff_t>(tone.size()),
                            all.begin() + static_cast<ptrdiff_t>(TickToSample(10)),
                            [](int16_t v) { return v == 0; }));
}

TEST(RoundHalfAway, AgreesWithLroundOnHalvesAndTheirNeighbours) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  2.5,
                                  -2.5,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  8230.5,
                                  -8230.5,
                                  8231.0,
                                  -8231.0,
                                  32767.4,
                                  -32768.0};
    for (double half = -9000.5; half <= 9000.5; half += 1.0) {
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, half * 2));
    }
    // And the quotients the tone loop makes.
    uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
        values.push_back((unit * 2.0 - 1.0) * kDefaultPeak);
    }
    for (double v : values) {
#ifdef __MINGW32__
        // MinGW's lround adds one half and truncates, so it rounds the double just below a
        // half up; the rule here rounds it down, as every other C library does.
        if (v == std::nextafter(0.5, 0.0) || v == std::nextafter(-0.5, 0.0)) {
            EXPECT_EQ(RoundHalfAway(v), 0) << std::hexfloat << v;
            continue;
        }
#endif
        ASSERT_EQ(RoundHalfAway(v), std::lround(v)) << std::hexfloat << v;
    }
}

TEST(SpeakerFrequency, FollowsTheTimerDivisor) {
    EXPECT_DOUBLE_EQ(SpeakerFrequency(861), 1193182.0 / 1385);
    EXPECT_DOUBLE_EQ(SpeakerFrequency(19), 1193182.0 / 62799);
    EXPECT_EQ(SpeakerFrequency(18), 0.0);
    EXPECT_EQ(SpeakerFrequency(0), 0.0);
}

} // namespace
