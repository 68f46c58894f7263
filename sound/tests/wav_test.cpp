#include "wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    }
    return v;
}

uint16_t Le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 (static_cast<unsigned char>(s[at + 1]) << 8));
}

TEST(FormatWav, WritesACanonicalPcmHeaderAndLittleEndianSamples) {
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
    const std::string wav = FormatWav(samples);
    ASSERT_EQ(wav.size(), 44u + 10u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36u + 10u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 16), 16u);
    EXPECT_EQ(Le16(wav, 20), 1u);     // PCM
    EXPECT_EQ(Le16(wav, 22), 1u);     // mono
    EXPECT_EQ(Le32(wav, 24), 48000u); // rate
    EXPECT_EQ(Le32(wav, 28), 96000u); // bytes per second
    EXPECT_EQ(Le16(wav, 32), 2u);     // block
    EXPECT_EQ(Le16(wav, 34), 16u);    // bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), 10u);
    EXPECT_EQ(wav.substr(44), std::string("\x00\x00\x01\x00\xFF\xFF\xFF\x7F\x00\x80", 10));
}

TEST(RenderWav, HoldsExactlyTheRenderedSamples) {
    const Timeline timeline = {{{48, 3}, {242, 2}, {0, 1}}};
    Synthesizer synth(timeline);
    const std::optional<std::string> wav = RenderWav(synth);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(*wav, FormatWav(RenderTimeline(timeline)));
    EXPECT_EQ(Le32(*wav, 40), 2 * TickToSample(6));
}

TEST(RenderWav, RefusesOutputBeyondAWavFilesSizes) {
    // 127 events of 256 ticks per line, 20 000 lines: days of sound.
    Timeline timeline;
    timeline.events.assign(127 * 20000, {48, 256});
    Synthesizer synth(timeline);
    ASSERT_GT(synth.TotalSamples(), kMaxWavSamples);
    EXPECT_FALSE(RenderWav(synth).has_value());
}

} // namespace
