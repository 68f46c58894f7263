// Renders a ten-minute song and prints how long that took against the
// length of the audio.
#include "game_ready.h"
#include "music.h"
#include "synth.h"
#include "wav.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lines of notes, drums and rests, in the shapes authors write, until the
// song lasts ten minutes.
std::vector<std::string> TenMinuteSong() {
    const std::vector<std::string> phrases = {
        "#PLAY icdefgab+c", "#PLAY q.c-bagfedc",   "#PLAY i0x1x2x4x", "#PLAY s5678 9x0x",
        "#PLAY h.c#e!g#",   "#PLAY t+cdcdcdcdef-", "#PLAY w3.c w.3d", "#PLAY ixcx+cx-c"};
    std::vector<std::string> lines;
    uint64_t ticks = 0;
    const uint64_t goal = static_cast<uint64_t>(600.0 * 1193181.67 / 65536.0);
    for (size_t i = 0; ticks < goal; ++i) {
        lines.push_back(phrases[i % phrases.size()]);
        ticks += ParsePlayLine(lines.back()).Ticks();
    }
    return lines;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    const std::vector<std::string> lines = TenMinuteSong();
    using Clock = std::chrono::steady_clock;

    for (int asGame = 0; asGame < 2; ++asGame) {
        double best = 1e9;
        double audio = 0;
        size_t bytes = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const Timeline timeline = asGame ? PlayAsGame(lines).timeline : WrittenTimeline(lines);
            Synthesizer synth(timeline);
            const std::optional<std::string> wav = RenderWav(synth);
            best = std::min(best, Seconds(Clock::now() - start));
            audio = static_cast<double>(synth.TotalSamples()) / kSampleRate;
            bytes = wav ? wav->size() : 0;
        }
        std::printf("render %-10s %zu lines: audio %.1f s, render %.4f s, ratio 1/%.0f of real "
                    "time (goal 1/1000), WAV %.1f MB\n",
                    asGame ? "as-game" : "as-written", lines.size(), audio, best, audio / best,
                    bytes / 1e6);
    }

    // The game-ready text of the same song, checked by the model as it is built.
    double best = 1e9;
    GameReadyText ready;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        ready = MakeGameReady(lines);
        best = std::min(best, Seconds(Clock::now() - start));
    }
    std::printf("game-ready %zu lines: %zu lines out, %d waits, %.1f s as the game plays it "
                "(%s), made in %.4f s\n",
                lines.size(), ready.lines.size(), ready.waits, TicksToSeconds(ready.gameTicks),
                ready.sameAsWritten ? "as written" : "NOT as written", best);
    return 0;
}
