// Feeds arbitrary bytes to the #PLAY parser, the game model and the
// synthesizer, and checks what they promise about any input.
#include "sound/game_program.h"
#include "sound/game_ready.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "sound/play_as_game.h"
#include "sound/play_text.h"
#include "sound/play_transpose.h"
#include "sound/synth.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void CheckLine(std::string_view text) {
    const PlayLine line = ParsePlayLine(text);
    Check(line.events.size() <= static_cast<size_t>(kMaxPlayEvents));
    Check(line.positions.size() == line.events.size());
    // Two bytes an event, and the 128th event's code as a 255th byte when
    // there are more than 127.
    Check(line.FillsBuffer() == (line.droppedEvents > 0));
    Check(line.bufferBytes ==
          2 * static_cast<int32_t>(line.events.size()) + (line.FillsBuffer() ? 1 : 0));
    Check(line.Bytes().size() == static_cast<size_t>(line.bufferBytes));
    if (!line.isPlay) {
        Check(line.events.empty() && line.ignored.empty());
        return;
    }
    int32_t previous = line.textStart - 1;
    for (int32_t at : line.positions) {
        Check(at > previous && at < static_cast<int32_t>(text.size()));
        Check(at - line.textStart < kMaxPlayText);
        previous = at;
    }
    for (int32_t at : line.ignored) {
        Check(at >= line.textStart && at < static_cast<int32_t>(text.size()));
    }
    for (SoundEvent e : line.events) {
        Check(e.code == kRestCode || (e.code >= 15 && e.code <= 108) || e.code >= kFirstDrumCode);
    }
    (void)LineTooltip(text);
}

// A transposed line is refused whole, or sounds as the line with every note moved.
void CheckTranspose(std::string_view text, int semitones) {
    const Transposition t = TransposePlayLine(text, semitones);
    if (t.Refused()) {
        Check(t.text == text);
        return;
    }
    const PlayLine before = ParsePlayLine(text);
    const PlayLine after = ParsePlayLine(t.text);
    Check(after.events.size() == before.events.size());
    for (size_t k = 0; k < before.events.size(); ++k) {
        const SoundEvent e = before.events[k];
        const SoundEvent moved = after.events[k];
        Check(moved.duration == e.duration);
        const bool note = e.code != kRestCode && e.code < kFirstDrumCode;
        if (!note || e.code % 16 == 15 || e.code % 16 == 12) {
            Check(moved.code == e.code);
        } else {
            const int pitch = e.code / 16 * 12 + e.code % 16 + semitones;
            Check(moved.code == pitch / 12 * 16 + pitch % 12);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckLine(input);
    const std::string asPlay = "#PLAY" + std::string(input);
    CheckLine(asPlay);
    CheckTranspose(asPlay, static_cast<int>(size % 25) - 12);

    // The input's lines as one object's program.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= input.size() && lines.size() < 200) {
        const size_t end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    GameSettings settings;
    settings.objectCycle = 1 + static_cast<int32_t>(size % 5);
    settings.passes = 1 + static_cast<int32_t>(size % 3);
    const GameRun run = PlayAsGame(lines, settings);
    Check(run.fates.size() == lines.size());
    for (const ProgramNote& note : run.notes) {
        Check(note.line < lines.size());
    }
    if (run.loop.loops) {
        Check(run.loop.toLine < lines.size() && run.loop.fromLine < lines.size());
    }
    const Timeline written = WrittenTimeline(lines);

    // The same lines as pieces of up to three lines, each piece named twice
    // in a row by the order, play as the lines of that order in one program.
    {
        PieceProgram pieces;
        std::vector<std::string> whole;
        for (size_t at = 0; at < lines.size(); at += 3) {
            const auto end = lines.begin() + static_cast<long>(std::min(at + 3, lines.size()));
            const std::vector<std::string> piece(lines.begin() + static_cast<long>(at), end);
            const size_t id = pieces.AddPiece({piece.begin(), piece.end()});
            for (int twice = 0; twice < 2; ++twice) {
                pieces.Append(id);
                whole.insert(whole.end(), piece.begin(), piece.end());
            }
        }
        const GameRun expected = PlayAsGame(whole, settings);
        GameModel model(pieces, settings, nullptr);
        const GameSummary summary = model.Finish();
        Check(summary.ticks == expected.timeline.TotalTicks());
        Check(summary.droppedLines == expected.dropped.size());
        Check(summary.notes == expected.notes.size());
        Check(summary.loop.loops == expected.loop.loops &&
              summary.loop.toLine == expected.loop.toLine &&
              summary.loop.ticks == expected.loop.ticks);
    }

    // The game-ready text: refused, or #PLAY lines that fit the editor.
    const GameReadyText ready = MakeGameReady(lines);
    if (ready.error.empty()) {
        for (const std::string& line : ready.lines) {
            Check(!IsPlayCommand(line) || line.size() <= 42);
        }
        // A song of #PLAY lines alone always reaches the game as written.
        const bool onlyPlay = std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
            return IsPlayCommand(l) && l.find('\r') == std::string::npos;
        });
        Check(!onlyPlay || ready.sameAsWritten);
    } else {
        Check(ready.lines.empty());
    }

    // The opening second of each, in uneven pieces.
    for (const Timeline* timeline : {&run.timeline, &written}) {
        Synthesizer synth(*timeline);
        std::array<int16_t, 4801> buffer;
        for (int piece = 0; piece < 10 && !synth.Finished(); ++piece) {
            const size_t n = synth.Render(buffer);
            Check(n == buffer.size() || synth.Finished());
            for (size_t i = 0; i < n; ++i) {
                Check(std::abs(static_cast<int>(buffer[i])) <= kDefaultPeak);
            }
        }
    }
    return 0;
}
