#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    EXPECT_NEAR(MeasuredFrequency(s, 0, s.size()), expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Notes, HeldNote,
                         testing::Values(ToneCase{16, 64}, ToneCase{48, 256}, ToneCase{73, 861},
                                         ToneCase{99, 2435}, ToneCase{107, 3866},
                                         ToneCase{49, 271}));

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
    // A rest, C!3 and B#3 (unused slots), C!1 and a drum the game lacks.
    const std::vector<int16_t> s = RenderTimeline({{{0, 4}, {47, 4}, {60, 4}, {15, 4}, {243, 4}}});
    EXPECT_EQ(s.size(), TickToSample(20));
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

TEST(SpeakerFrequency, FollowsTheTimerDivisor) {
    EXPECT_DOUBLE_EQ(SpeakerFrequency(861), 1193182.0 / 1385);
    EXPECT_DOUBLE_EQ(SpeakerFrequency(19), 1193182.0 / 62799);
    EXPECT_EQ(SpeakerFrequency(18), 0.0);
    EXPECT_EQ(SpeakerFrequency(0), 0.0);
}

} // namespace
