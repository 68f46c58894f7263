// Time from asking the engine to play a ten-minute song to the first
// samples handed to the sink: what the user waits for after F5.
#include "audio/fake_audio_sink.h"
#include "audio/playback_engine.h"
#include "audio/qt_audio_sink.h"

#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Cycles through the phrases until the written timeline reaches the goal: 600 seconds at about
// 18.2065 ticks each give 10923 ticks after truncation. The last line added may carry the song a
// little past it.
std::vector<std::string> TenMinuteSong() {
    const std::vector<std::string> phrases = {
        "#PLAY icdefgab+c", "#PLAY q.c-bagfedc",   "#PLAY i0x1x2x4x", "#PLAY s5678 9x0x",
        "#PLAY h.c#e!g#",   "#PLAY t+cdcdcdcdef-", "#PLAY w3.c w.3d", "#PLAY ixcx+cx-c"};
    std::vector<std::string> lines;
    const uint64_t goal = static_cast<uint64_t>(600.0 * 1193181.67 / 65536.0);
    for (size_t i = 0; WrittenTimeline(lines).TotalTicks() < goal; ++i) {
        lines.push_back(phrases[i % phrases.size()]);
    }
    return lines;
}

// Milliseconds from the call to the first samples, for each of `runs` starts.
std::vector<double> Measure(PlaybackEngine& engine, const std::vector<std::string>& song,
                            PlayMode mode, int runs) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point asked = Clock::now();
        // A returned value is the reason nothing can play, so the remaining runs are dropped and
        // the timings gathered so far are kept.
        if (engine.PlayLines(song, mode)) {
            break;
        }
        // Fetched anew for each run, because every start gives the engine a new source.
        const auto source = engine.CurrentSource();
        const Clock::time_point deadline = asked + std::chrono::seconds(5);
        // Polling coarsely costs no accuracy, since the time used below is the one the source
        // recorded and not the moment this loop notices it. A run that passes the deadline adds no
        // value.
        while (!source->FirstSamplesAt() && Clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (source->FirstSamplesAt()) {
            ms.push_back(
                std::chrono::duration<double, std::milli>(*source->FirstSamplesAt() - asked)
                    .count());
        }
        // Stopping here keeps the end of this playback, which for the fake sink includes joining
        // its thread, out of the next run's timing.
        engine.Stop();
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

// Expects `ms` in ascending order, as Measure leaves it. For 20 values the median shown is ms[10],
// the upper of the two middle ones.
void Print(const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("playback start, %s: no samples reached the sink\n", what);
        return;
    }
    std::printf("playback start, %s: median %.3f ms, worst %.3f ms over %zu starts\n", what,
                ms[ms.size() / 2], ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> song = TenMinuteSong();
    std::printf("song: %zu lines, %.1f s as written\n", song.size(),
                TicksToSeconds(WrittenTimeline(song).TotalTicks()));

    FakeAudioSink::Options paced;
    // With the default chunk of 480 samples, a 10 ms wait between pulls makes the fake sink take
    // music at about the pace of a 48 kHz device.
    paced.period = std::chrono::microseconds(10000);
    PlaybackEngine fake(std::make_unique<FakeAudioSink>(paced));
    Print("fake sink, as written", Measure(fake, song, PlayMode::kAsWritten, 20));
    Print("fake sink, as the game", Measure(fake, song, PlayMode::kAsGame, 20));

    // A machine without a sound device still counts as a successful run, with the fake sink's
    // figures alone.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        std::printf("playback start, sound device: none on this machine\n");
        return 0;
    }
    PlaybackEngine real(MakeSystemAudioSink());
    Print("sound device, as written", Measure(real, song, PlayMode::kAsWritten, 10));
    return 0;
}
