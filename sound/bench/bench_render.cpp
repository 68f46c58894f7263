// Rendering speed against the length of the audio, for a ten-minute and a
// one-hour song, streamed to a WAV file as the render command streams it.
//   bench_render                       the timing table
//   bench_render --once MINUTES OUT    one render as written to OUT (for a peak-memory probe)
//   bench_render --song MINUTES OUT    the same song as a song file, for Orlano --render
#include "sound/game_ready.h"
#include "sound/music.h"
#include "sound/play_as_game.h"
#include "sound/synth.h"
#include "sound/wav.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Lines of notes, drums and rests, in the shapes authors write, until the
// song lasts `minutes`.
std::vector<std::string> SongLines(double minutes) {
    const std::vector<std::string> phrases = {
        "#PLAY icdefgab+c", "#PLAY q.c-bagfedc",   "#PLAY i0x1x2x4x", "#PLAY s5678 9x0x",
        "#PLAY h.c#e!g#",   "#PLAY t+cdcdcdcdef-", "#PLAY w3.c w.3d", "#PLAY ixcx+cx-c"};
    std::vector<std::string> lines;
    uint64_t ticks = 0;
    const auto goal = static_cast<uint64_t>(minutes * 60.0 / TicksToSeconds(1));
    for (size_t i = 0; ticks < goal; ++i) {
        lines.push_back(phrases[i % phrases.size()]);
        ticks += ParsePlayLine(lines.back()).Ticks();
    }
    return lines;
}

// The lines' events, parsed as the synthesizer reaches them.
class LinesSource : public EventSource {
public:
    explicit LinesSource(const std::vector<std::string>& l) : lines(l) {}
    bool Next(TimedEvent& event) override {
        while (next >= events.size()) {
            if (line >= lines.size()) {
                return false;
            }
            events = ParsePlayLine(lines[line++]).events;
            next = 0;
        }
        event = {events[next].code, EventTicks(events[next])};
        ++next;
        return true;
    }

private:
    const std::vector<std::string>& lines;
    size_t line = 0;
    std::vector<SoundEvent> events;
    size_t next = 0;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(const char* path) : file(std::fopen(path, "wb")) {}
    ~FileSink() override {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    std::optional<std::string> Write(std::string_view bytes) override {
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            return "cannot write the benchmark's WAV";
        }
        return std::nullopt;
    }

private:
    std::FILE* file;
};

uint64_t WrittenTicks(const std::vector<std::string>& lines) {
    uint64_t ticks = 0;
    for (const std::string& line : lines) {
        ticks += ParsePlayLine(line).Ticks();
    }
    return ticks;
}

// One render to `out`; gives the seconds of audio, or a negative on failure.
double RenderOnce(const std::vector<std::string>& lines, bool asGame, const char* out) {
    std::unique_ptr<Synthesizer> synth;
    if (asGame) {
        synth = std::make_unique<Synthesizer>(PlayAsGame(lines).timeline);
    } else {
        synth = std::make_unique<Synthesizer>(std::make_unique<LinesSource>(lines),
                                              WrittenTicks(lines));
    }
    FileSink sink(out);
    if (auto problem = StreamWav(*synth, sink)) {
        std::fprintf(stderr, "bench_render: %s\n", problem->c_str());
        return -1;
    }
    return static_cast<double>(synth->TotalSamples()) / kSampleRate;
}

// The lines as a song file: modules of eight lines, each once in the order.
std::string SongFile(const std::vector<std::string>& lines) {
    const size_t modules = (lines.size() + 7) / 8;
    std::string text = std::to_string(modules) + "\r\n";
    for (size_t m = 1; m <= modules; ++m) {
        text += std::to_string(m) + " ";
    }
    text += "\r\n" + std::to_string(modules) + "\r\n";
    for (size_t m = 0; m < modules; ++m) {
        const size_t first = m * 8;
        const size_t count = std::min<size_t>(8, lines.size() - first);
        text += std::to_string(count) + " " + std::to_string(m + 1) + "\r\n";
        for (size_t l = first; l < first + count; ++l) {
            text += lines[l] + " ~!\r\n";
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const std::string mode = argv[1];
        const std::vector<std::string> lines = SongLines(std::atof(argv[2]));
        if (mode == "--once") {
            return RenderOnce(lines, false, argv[3]) < 0 ? 1 : 0;
        }
        if (mode == "--song") {
            std::FILE* file = std::fopen(argv[3], "wb");
            const std::string text = SongFile(lines);
            const bool ok =
                file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
            return (file != nullptr && std::fclose(file) == 0 && ok) ? 0 : 1;
        }
    }
    if (argc != 1 && argc != 2) {
        std::fprintf(stderr, "usage: bench_render [WAV-PATH] | --once|--song MINUTES OUT\n");
        return 2;
    }
    const char* out = argc == 2 ? argv[1] : "/dev/null";
    using Clock = std::chrono::steady_clock;
    for (double minutes : {10.0, 60.0}) {
        const std::vector<std::string> lines = SongLines(minutes);
        for (bool asGame : {false, true}) {
            double best = 1e9;
            double audio = 0;
            for (int run = 0; run < 3; ++run) {
                const auto start = Clock::now();
                audio = RenderOnce(lines, asGame, out);
                best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
                if (audio < 0) {
                    return 1;
                }
            }
            std::printf("render %-10s %4zu lines: audio %7.1f s, render %.4f s, 1/%.0f of real "
                        "time (goal 1/2000)\n",
                        asGame ? "as-game" : "as-written", lines.size(), audio, best, audio / best);
        }
    }

    // The game-ready text of the ten-minute song, checked by the model as it is built.
    const std::vector<std::string> lines = SongLines(10.0);
    double best = 1e9;
    GameReadyText ready;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        ready = MakeGameReady(lines);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("game-ready %zu lines: %zu lines out, %d waits, %.1f s as the game plays it "
                "(%s), made in %.4f s\n",
                lines.size(), ready.lines.size(), ready.waits, TicksToSeconds(ready.gameTicks),
                ready.sameAsWritten ? "as written" : "NOT as written", best);
    return 0;
}
