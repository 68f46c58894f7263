/*
 * Checks that rendered sound becomes the right WAV bytes, whether the file is built as one string
 * or streamed to a sink. FormatWav is first checked against fixed header offsets and known sample
 * bytes; its output is then the reference for RenderWav and StreamWav on the same Timeline.
 * Rendering moves a Synthesizer forward, so each run gets a new one. The other tests cover failing
 * writes and the sample limit set by the 32-bit size fields.
 */
#include "sound/wav.h"

#include "sound/music.h"
#include "sound/play_as_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Goes from the highest byte down, so 0A 00 00 00 reads as 10. Without the unsigned cast, a byte
// such as 0x80 would sign-extend where char is signed and spoil the upper bits.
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
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 10 bytes for five samples.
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
    // The explicit length 10 is needed because the literal holds zero bytes, and the first would
    // otherwise end the string.
    EXPECT_EQ(wav.substr(44), std::string("\x00\x00\x01\x00\xFF\xFF\xFF\x7F\x00\x80", 10));
}

TEST(RenderWav, HoldsExactlyTheRenderedSamples) {
    const Timeline timeline = {{{48, 3}, {242, 2}, {0, 1}}};
    Synthesizer synth(timeline);
    const std::optional<std::string> wav = RenderWav(synth);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(*wav, FormatWav(RenderTimeline(timeline)));
    // 3 + 2 + 1 = 6 ticks, at two bytes a sample.
    EXPECT_EQ(Le32(*wav, 40), 2 * TickToSample(6));
}

// Keeps what it is given, in the pieces it came in, and can fail on a write.
class RecordingSink : public ByteSink {
public:
    // A failed write is counted but its bytes are not kept, and each later write fails too.
    std::optional<std::string> Write(std::string_view bytes) override {
        ++writes;
        if (failOn != 0 && writes >= failOn) {
            return "disk full";
        }
        received.append(bytes);
        largest = std::max(largest, bytes.size());
        return std::nullopt;
    }
    std::string received;
    size_t writes = 0;
    size_t failOn = 0; // the write that fails, counted from 1; 0 for none
    size_t largest = 0;
};

// Streamed bytes against the whole file built in memory, on songs as written
// and as the game plays them.
TEST(StreamWav, WritesTheSameBytesAsTheFileBuiltInMemory) {
    const std::vector<std::vector<std::string>> songs = {
        {"#PLAY icdefgab+c", "#PLAY q.c-bagfedc", "#PLAY i0x1x2x4x", "#PLAY s5678 9x0x"},
        {"#PLAY h.c#e!g#", "/i", "#PLAY t+cdcdcdcdef-", "#PLAY w3.c w.3d", "#end", "#PLAY c"},
        {"#PLAY wcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwcwc", "#PLAY ixcx+cx-c"},
        {"not music"},
    };
    for (const auto& lines : songs) {
        for (const Timeline& timeline : {WrittenTimeline(lines), PlayAsGame(lines).timeline}) {
            Synthesizer synth(timeline);
            RecordingSink sink;
            EXPECT_EQ(StreamWav(synth, sink), std::nullopt);
            EXPECT_EQ(sink.received, FormatWav(RenderTimeline(timeline))) << lines[0];
            EXPECT_LE(sink.largest, 64u * 1024u); // one block at a time
        }
    }
}

TEST(StreamWav, StopsAtTheFirstFailedWriteWithItsMessage) {
    // 510 ticks of about 2636 samples make some 2.7 MB, over 40 blocks of 64 KiB, so the third
    // write is reached.
    const Timeline timeline = {{{48, 255}, {60, 255}}}; // several blocks
    for (size_t failOn : {1u, 2u, 3u}) {
        Synthesizer synth(timeline);
        RecordingSink sink;
        sink.failOn = failOn;
        EXPECT_EQ(StreamWav(synth, sink), "disk full");
        // An equal count proves that nothing was written after the failure.
        EXPECT_EQ(sink.writes, failOn);
    }
}

TEST(StreamWav, RefusesAnOverlongSoundBeforeWritingAnything) {
    Timeline timeline;
    timeline.events.assign(127 * 20000, {48, 256});
    Synthesizer synth(timeline);
    RecordingSink sink;
    const std::optional<std::string> problem = StreamWav(synth, sink);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("too long for a WAV file"), std::string::npos) << *problem;
    EXPECT_EQ(sink.writes, 0u);
    // The refusal must come before rendering too, so the synthesizer has not moved.
    EXPECT_EQ(synth.Position(), 0u);
}

TEST(StreamWav, TheLongestWavItAcceptsHasConsistentSizes) {
    // The largest count's header, and the count's limit itself, from the
    // 32-bit RIFF size: 36 + 2 * samples must fit.
    const std::string h = WavHeader(kMaxWavSamples);
    EXPECT_EQ(Le32(h, 40), 2 * kMaxWavSamples);
    EXPECT_EQ(Le32(h, 4), 36 + 2 * kMaxWavSamples);
    EXPECT_LE(36 + 2 * kMaxWavSamples, 0xFFFFFFFFull);
    // Together the two bounds fix the limit at 2147483629: that gives 4294967294, and one sample
    // more gives 4294967296, just past 32 bits.
    EXPECT_GT(36 + 2 * (kMaxWavSamples + 1), 0xFFFFFFFFull);
}

TEST(RenderWav, RefusesOutputBeyondAWavFilesSizes) {
    // 127 events of 256 ticks per line, 20 000 lines: days of sound.
    Timeline timeline;
    timeline.events.assign(127 * 20000, {48, 256});
    Synthesizer synth(timeline);
    // Makes sure the input really is past the limit, so the refusal below is about size.
    ASSERT_GT(synth.TotalSamples(), kMaxWavSamples);
    EXPECT_FALSE(RenderWav(synth).has_value());
}

} // namespace
