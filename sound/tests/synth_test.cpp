#include "sound/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <span>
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
    const int32_t divisor = 1193181 / c.tableHz; // the speaker's whole-number divisor
    const double expected = 1193182.0 / divisor;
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

std::vector<int32_t> StepsOf(int drum) {
    const std::span<const int32_t> steps = DrumSteps(drum);
    return {steps.begin(), steps.end()};
}

TEST(DrumSteps, DrumZeroIsOneStepAndTheOthersFourteen) {
    EXPECT_EQ(StepsOf(0), std::vector<int32_t>{3200});
    for (int drum : {1, 2, 4, 5, 6, 7, 8, 9}) {
        EXPECT_EQ(DrumSteps(drum).size(), 14u) << drum;
    }
    // "3" is always the triplet, so the game has no drum 3.
    EXPECT_TRUE(DrumSteps(3).empty());
    EXPECT_TRUE(DrumSteps(-1).empty());
    EXPECT_TRUE(DrumSteps(10).empty());
}

TEST(DrumSteps, TheRuledDrumsFollowTheirRules) {
    // Drum 1 climbs 100 Hz a step from 1100, drum 7 falls 12 Hz a step from 688.
    const std::vector<int32_t> one = StepsOf(1);
    const std::vector<int32_t> seven = StepsOf(7);
    ASSERT_EQ(one.size(), 14u);
    ASSERT_EQ(seven.size(), 14u);
    EXPECT_EQ(one.front(), 1100);
    EXPECT_EQ(one.back(), 2400);
    EXPECT_EQ(seven.front(), 688);
    EXPECT_EQ(seven.back(), 532);
    for (size_t k = 1; k < 14; ++k) {
        EXPECT_EQ(one[k] - one[k - 1], 100) << k;
        EXPECT_EQ(seven[k] - seven[k - 1], -12) << k;
    }
    // Drums 2 and 6 repeat a short pattern; drum 5 sounds 1600 Hz on every other step.
    const std::vector<int32_t> two = StepsOf(2);
    const std::vector<int32_t> six = StepsOf(6);
    const std::vector<int32_t> five = StepsOf(5);
    ASSERT_EQ(two.size(), 14u);
    ASSERT_EQ(six.size(), 14u);
    ASSERT_EQ(five.size(), 14u);
    EXPECT_EQ(std::vector<int32_t>(two.begin(), two.begin() + 4),
              (std::vector<int32_t>{4800, 4800, 8000, 1600}));
    EXPECT_EQ(std::vector<int32_t>(six.begin(), six.begin() + 6),
              (std::vector<int32_t>{2200, 1760, 1760, 1320, 2640, 880}));
    for (size_t k = 0; k < 14; ++k) {
        EXPECT_EQ(two[k], two[k % 4]) << k;
        EXPECT_EQ(six[k], six[k % 6]) << k;
        if (k % 2 == 0) {
            EXPECT_EQ(five[k], 1600) << k;
        } else {
            EXPECT_NE(five[k], 1600) << k;
        }
    }
}

// Single steps of the game's drums, as the game's tables give them.
struct DrumFact {
    int drum;
    size_t step;
    int32_t hz;
};

void PrintTo(const DrumFact& f, std::ostream* os) {
    *os << "drum " << f.drum << " step " << f.step << ": " << f.hz << " Hz";
}

class DrumStep : public testing::TestWithParam<DrumFact> {};

TEST_P(DrumStep, IsTheGamesAndSoundsAtItsPitch) {
    const DrumFact f = GetParam();
    const std::span<const int32_t> steps = DrumSteps(f.drum);
    ASSERT_LT(f.step, steps.size());
    EXPECT_EQ(steps[f.step], f.hz);
    if (f.hz < 2000) {
        return; // fewer than three half periods in 1 ms: too few to measure
    }
    // After a held note, so a burst that ran late or a step out of place would show.
    const std::vector<int16_t> s =
        RenderTimeline({{{48, 2}, {static_cast<uint8_t>(240 + f.drum), 1}}});
    constexpr size_t kPerStep = kSampleRate / 1000;
    const size_t from = TickToSample(2) + f.step * kPerStep;
    const double expected = SpeakerFrequency(f.hz);
    EXPECT_NEAR(MeasuredFrequency(s, from, from + kPerStep), expected, expected * 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, DrumStep,
    testing::Values(DrumFact{0, 0, 3200}, DrumFact{1, 0, 1100}, DrumFact{1, 9, 2000},
                    DrumFact{1, 13, 2400}, DrumFact{2, 0, 4800}, DrumFact{2, 2, 8000},
                    DrumFact{2, 13, 4800}, DrumFact{4, 0, 500}, DrumFact{4, 3, 3776},
                    DrumFact{4, 8, 4895}, DrumFact{4, 12, 5124}, DrumFact{4, 13, 606},
                    DrumFact{5, 3, 821}, DrumFact{5, 9, 1968}, DrumFact{5, 13, 1722},
                    DrumFact{6, 4, 2640}, DrumFact{6, 12, 2200}, DrumFact{7, 6, 616},
                    DrumFact{8, 0, 1207}, DrumFact{8, 11, 1332}, DrumFact{8, 13, 1327},
                    DrumFact{9, 0, 378}, DrumFact{9, 4, 224}, DrumFact{9, 11, 621},
                    DrumFact{9, 13, 426}));

TEST(Synthesizer, EveryDrumStepSoundsAtItsOwnPitch) {
    // Each step that is high enough to hold a few half periods in its 1 ms
    // is measured alone, so a step out of place, too long or at the wrong
    // pitch shows.
    constexpr size_t kPerStep = kSampleRate / 1000;
    int measured = 0;
    for (int drum : {1, 2, 4, 5, 6, 8}) {
        const std::vector<int16_t> s = RenderTimeline({{{static_cast<uint8_t>(240 + drum), 1}}});
        const std::vector<int32_t> steps = StepsOf(drum);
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
