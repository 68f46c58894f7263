#include "sound_commands.h"

#include "batch_song.h"
#include "file_io.h"
#include "line_report.h"
#include "music.h"
#include "play_text.h"
#include "song.h"
#include "song_file.h"
#include "synth.h"
#include "usage_error.h"
#include "wav.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

namespace {

// A render holds its whole WAV in memory before the atomic write; three hours
// is about a gigabyte.
constexpr double kMaxRenderSeconds = 3 * 3600.0;

// Where an exported line comes from.
struct LineOrigin {
    size_t entry = 0; // index into the song order
    int32_t module = 0;
    size_t line = 0; // index into the module's lines
};

// A song file read for listening: the song, its order and the exported
// lines with their origins.
struct LoadedSong {
    BatchSong contents;
    std::vector<std::string> exportLines;
    std::vector<LineOrigin> origins;
};

std::vector<std::string> LinesOf(const ModuleBucket& module) {
    std::vector<std::string> lines;
    for (const GBucket* b = module.lines->Head(); b != nullptr; b = b->GetNext()) {
        lines.emplace_back(static_cast<const LineBucket*>(b)->text);
    }
    return lines;
}

std::optional<LoadedSong> LoadSong(const std::string& path, std::ostream& err) {
    std::optional<BatchSong> batch = LoadBatchSong(path, err);
    if (!batch) {
        return std::nullopt;
    }
    LoadedSong loaded{std::move(*batch), {}, {}};
    const SongDocument& document = loaded.contents.document;
    // The export is what the user pastes; the origins follow the same walk.
    loaded.exportLines = SplitLines(FormatExport(document, loaded.contents.modules));
    for (size_t e = 0; e < document.order.size(); ++e) {
        const int32_t number = document.order[e];
        if (const ModuleBucket* module = loaded.contents.modules.Find(number)) {
            for (size_t l = 0; l < static_cast<size_t>(module->lines->Count()); ++l) {
                loaded.origins.push_back({e, number, l});
            }
        }
    }
    if (loaded.origins.size() != loaded.exportLines.size()) {
        loaded.origins.clear(); // never expected; the report then names export lines only
    }
    return loaded;
}

std::string SecondsText(double seconds) {
    char text[64];
    const long whole = static_cast<long>(seconds);
    if (seconds >= 3600.0) {
        std::snprintf(text, sizeof text, "%.2f s (%ld:%02ld:%02ld)", seconds, whole / 3600,
                      whole / 60 % 60, whole % 60);
    } else if (seconds >= 60.0) {
        std::snprintf(text, sizeof text, "%.2f s (%ld:%02ld)", seconds, whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string LengthText(uint64_t events, uint64_t ticks) {
    return CountText(events, "event", "events") + ", " + CountText(ticks, "tick", "ticks") + ", " +
           SecondsText(TicksToSeconds(ticks));
}

std::string Where(int32_t module, size_t line) {
    return "module " + std::to_string(module) + " line " + std::to_string(line + 1);
}

// "export line 3 (module 2 line 1, song entry 2)"; without its origin when the origins are
// missing.
std::string ExportLineText(const LoadedSong& song, size_t index) {
    std::string text = "export line " + std::to_string(index + 1);
    if (!song.origins.empty()) {
        const LineOrigin& o = song.origins[index];
        text +=
            " (" + Where(o.module, o.line) + ", song entry " + std::to_string(o.entry + 1) + ")";
    }
    return text;
}

} // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool asGame = false;
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        if (arg == "--as-game") {
            asGame = true;
        } else if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --render", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError("--render takes a song file and a WAV file", err);
    }
    const std::string& songPath = paths[0];
    const std::string& wavPath = paths[1];
    if (RefuseOutputOverInput(songPath, wavPath, err)) {
        return 1;
    }
    std::optional<LoadedSong> song = LoadSong(songPath, err);
    if (!song) {
        return 1;
    }

    GameRun run;
    if (asGame) {
        run = PlayAsGame(song->exportLines);
    } else {
        run.timeline = WrittenTimeline(song->exportLines);
    }
    const double seconds = TicksToSeconds(run.timeline.TotalTicks());
    if (seconds > kMaxRenderSeconds) {
        err << "Orlano: " << songPath << ": the song lasts " << SecondsText(seconds)
            << ", longer than the 3 hours a render may hold\n";
        return 1;
    }
    Synthesizer synth(std::move(run.timeline));
    std::optional<std::string> wav;
    try {
        wav = RenderWav(synth);
    } catch (const std::bad_alloc&) {
        err << "Orlano: " << songPath << ": not enough memory to render " << SecondsText(seconds)
            << " of sound\n";
        return 1;
    }
    if (!wav) {
        err << "Orlano: " << songPath << ": the song is too long for a WAV file\n";
        return 1;
    }
    std::string warning;
    if (auto problem = WriteFileAtomically(wavPath, *wav, &warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    out << wavPath << ": " << SecondsText(seconds)
        << (asGame ? " as the game plays the export in one object" : " as written");
    if (asGame) {
        out << ", " << run.dropped.size() << " of " << song->exportLines.size() << " lines dropped";
    }
    out << '\n';
    return 0;
}

int RunAnalyzeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& arg : args) {
        if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --analyze", err);
        }
    }
    if (args.size() != 1) {
        return UsageError("--analyze takes one song file", err);
    }
    std::optional<LoadedSong> loaded = LoadSong(args[0], err);
    if (!loaded) {
        return 1;
    }
    const Song& song = *loaded->contents.document.song;
    const std::vector<int32_t>& order = loaded->contents.document.order;
    const std::unordered_set<int32_t> inOrder(order.begin(), order.end());
    std::vector<std::string> warnings;

    out << args[0] << ": " << CountText(song.modules.Count(), "module", "modules")
        << "; song order";
    for (int32_t n : order) {
        out << ' ' << n;
    }
    out << (order.empty() ? " empty\n" : "\n");

    for (const GBucket* b = song.modules.Head(); b != nullptr; b = b->GetNext()) {
        const ModuleBucket& module = *static_cast<const ModuleBucket*>(b);
        const std::vector<std::string> lines = LinesOf(module);
        std::vector<PlayLine> parsed;
        uint64_t events = 0;
        uint64_t ticks = 0;
        for (const std::string& line : lines) {
            parsed.push_back(ParsePlayLine(line));
            events += parsed.back().events.size();
            ticks += parsed.back().Ticks();
        }
        const bool inSong = inOrder.count(module.number) != 0;
        out << "\nmodule " << module.number << ": " << CountText(lines.size(), "line", "lines")
            << ", " << LengthText(events, ticks) << (inSong ? "" : " (not in the song order)")
            << '\n';
        for (size_t l = 0; l < lines.size(); ++l) {
            out << "  line " << (l + 1) << ": ";
            if (parsed[l].isPlay) {
                out << LengthText(parsed[l].events.size(), parsed[l].Ticks());
            } else {
                out << "not a #PLAY command";
            }
            const std::string ignored = IgnoredText(lines[l], parsed[l]);
            if (!ignored.empty()) {
                out << "; ignored: " << ignored;
            }
            out << "\n    " << lines[l] << '\n';
            for (const std::string& w : LineWarnings(lines[l], parsed[l])) {
                warnings.push_back(Where(module.number, l) + ": " + w);
            }
        }
    }

    for (size_t e = 0; e < order.size(); ++e) {
        if (loaded->contents.modules.Find(order[e]) == nullptr) {
            warnings.push_back("song entry " + std::to_string(e + 1) + " names module " +
                               std::to_string(order[e]) +
                               ", which does not exist: the export has nothing for it");
        }
    }

    const std::vector<std::string>& lines = loaded->exportLines;
    const Timeline written = WrittenTimeline(lines);
    const GameRun game = PlayAsGame(lines);
    const uint64_t gameTicks = game.timeline.TotalTicks();
    out << "\nsong as written: " << CountText(order.size(), "entry", "entries") << ", "
        << CountText(lines.size(), "line", "lines") << ", "
        << LengthText(written.events.size(), written.TotalTicks()) << '\n';
    out << "as the game plays the export pasted into one object: "
        << SecondsText(TicksToSeconds(gameTicks)) << " (" << CountText(gameTicks, "tick", "ticks")
        << "), " << game.dropped.size() << " of " << lines.size() << " lines dropped\n";
    for (int32_t index : game.dropped) {
        const size_t i = static_cast<size_t>(index);
        warnings.push_back(
            ExportLineText(*loaded, i) +
            ": the game drops it; its 255-byte sound buffer is full when the object runs it at " +
            SecondsText(TicksToSeconds(game.fates[i].tick)));
    }
    // Lines after a "#end" never run; the line before the first of them is the #end.
    const auto notRun = std::find_if(game.fates.begin(), game.fates.end(),
                                     [](const LineFate& f) { return f.kind == LineFate::kNotRun; });
    if (notRun != game.fates.end() && notRun != game.fates.begin()) {
        const size_t end = static_cast<size_t>(notRun - game.fates.begin()) - 1;
        const size_t after = lines.size() - end - 1;
        warnings.push_back(ExportLineText(*loaded, end) +
                           ": #end stops the object's program; the game never runs the " +
                           CountText(after, "line", "lines") + " after it");
    }

    out << "\nwarnings: " << (warnings.empty() ? "none" : std::to_string(warnings.size())) << '\n';
    for (const std::string& w : warnings) {
        out << "  " << w << '\n';
    }
    return 0;
}
