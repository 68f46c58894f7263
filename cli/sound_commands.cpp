#include "sound_commands.h"

#include "file_io.h"
#include "game_ready.h"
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
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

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
    SongFileContents contents;
    std::vector<std::string> exportLines;
    std::vector<LineOrigin> origins;
};

std::vector<std::string> LinesOf(ModuleBucket& module) {
    std::vector<std::string> lines;
    for (GBucket* b = module.lines->First(); b != nullptr; b = module.lines->Next()) {
        lines.push_back(static_cast<LineBucket*>(b)->text);
    }
    return lines;
}

std::optional<LoadedSong> LoadSong(const std::string& path, std::ostream& err) {
    std::string bytes;
    if (auto problem = ReadWholeFile(path, bytes)) {
        err << "Orlano: " << *problem << '\n';
        return std::nullopt;
    }
    std::string problem;
    std::optional<SongFileContents> contents = ParseSongFile(bytes, problem);
    if (!contents) {
        err << "Orlano: " << path << ": " << problem << '\n';
        return std::nullopt;
    }
    LoadedSong loaded{std::move(*contents), {}, {}};
    Song& song = *loaded.contents.song;
    // The export is what the user pastes; the origins follow the same walk.
    loaded.exportLines = SplitLines(FormatExport(song, loaded.contents.order));
    for (size_t e = 0; e < loaded.contents.order.size(); ++e) {
        const int32_t number = loaded.contents.order[e];
        if (ModuleBucket* module = song.FindModule(number)) {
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

// The game-model options of --render --as-game and --analyze.
struct GameOptions {
    GameSettings settings;
    int32_t speed = kDefaultGameSpeed;
};

// A whole number from `lowest` to `highest`, or nullopt.
std::optional<int32_t> NumberIn(const std::string& text, int32_t lowest, int32_t highest) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int32_t value = std::stoi(text);
    if (value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Takes "--cycle N", "--speed S" or (with `passes`) "--passes N" at args[i],
// moving i to its value. Gives 0 when it took one, -1 when args[i] is none of
// them, or the usage error's status.
int TakeGameOption(const std::vector<std::string>& args, size_t& i, bool passes,
                   const char* command, GameOptions& options, std::ostream& err) {
    const std::string& name = args[i];
    struct Limits {
        const char* name;
        int32_t lowest;
        int32_t highest;
    };
    static constexpr Limits kLimits[] = {
        {"--cycle", 1, 255}, {"--speed", 1, kSlowestGameSpeed}, {"--passes", 1, 100}};
    for (const Limits& limits : kLimits) {
        if (name != limits.name || (name == "--passes" && !passes)) {
            continue;
        }
        const std::optional<int32_t> value =
            i + 1 < args.size() ? NumberIn(args[i + 1], limits.lowest, limits.highest)
                                : std::nullopt;
        if (!value) {
            return UsageError(name + " for " + command + " takes a whole number from " +
                                  std::to_string(limits.lowest) + " to " +
                                  std::to_string(limits.highest),
                              err);
        }
        ++i;
        if (name == "--cycle") {
            options.settings.objectCycle = *value;
        } else if (name == "--speed") {
            options.speed = *value;
            options.settings.timerTicksPerGameTick = TimerTicksPerGameTick(*value);
        } else {
            options.settings.passes = *value;
        }
        return 0;
    }
    return -1;
}

// "; game speed 7 is approximate: ..." for a speed other than 4, else empty.
std::string SpeedCaveat(int32_t speed) {
    if (speed == kDefaultGameSpeed) {
        return {};
    }
    return "game speed " + std::to_string(speed) + " is approximate: " +
           CountText(static_cast<uint64_t>(TimerTicksPerGameTick(speed)), "timer tick",
                     "timer ticks") +
           " a game tick on average, while only speed 4 gives every game tick the same";
}

// What the program's notes mean for the author, one warning each.
std::string NoteText(const ProgramNote& note) {
    switch (note.kind) {
    case ProgramNote::kEnd:
        return {};
    case ProgramNote::kBadCommand:
        return "the game stops the object's program with \"ERR: Bad command " + note.word +
               "\" (no command and no label of that name); no later line runs";
    case ProgramNote::kBadDirection:
        return "\"" + note.word +
               "\" is no direction: the game shows \"ERR: Bad direction\" and no later line runs";
    case ProgramNote::kWindow:
        return "two or more text lines in one turn open a text window, which halts the game "
               "until the player closes it (the music plays on meanwhile); the timing after it "
               "takes the window as closed at once";
    case ProgramNote::kAssumedMove:
        return "the movement " + note.word +
               " is assumed to take one turn, as an idle step does; in the game it can wait "
               "longer while the way is blocked";
    case ProgramNote::kAssumedIf:
        return "#if " + note.word + " depends on the board: assumed false";
    case ProgramNote::kObjectGone:
        return "#" + note.word + " replaces the object: its program ends here";
    case ProgramNote::kUnknownCode:
        return "#bind runs another object's program, which is not known here: the analysis "
               "stops at it";
    }
    return {};
}

GameRun RunAsGame(const std::vector<std::string>& lines, const GameOptions& options) {
    return PlayAsGame(lines, options.settings);
}

} // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool asGame = false;
    bool gameOption = false;
    GameOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--as-game") {
            asGame = true;
            continue;
        }
        const int taken = TakeGameOption(args, i, /*passes=*/true, "--render", options, err);
        if (taken > 0) {
            return taken;
        }
        if (taken == 0) {
            gameOption = true;
        } else if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --render", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError("--render takes a song file and a WAV file", err);
    }
    if (gameOption && !asGame) {
        return UsageError("--cycle, --speed and --passes for --render go with --as-game", err);
    }
    const std::string& songPath = paths[0];
    const std::string& wavPath = paths[1];
    std::error_code same;
    if (std::filesystem::equivalent(songPath, wavPath, same)) {
        err << "Orlano: " << wavPath
            << ": is the song file itself; the WAV needs a name of its own\n";
        return 1;
    }
    std::optional<LoadedSong> song = LoadSong(songPath, err);
    if (!song) {
        return 1;
    }

    GameRun run;
    if (asGame) {
        run = RunAsGame(song->exportLines, options);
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
    if (auto problem = WriteFileAtomically(wavPath, *wav)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    out << wavPath << ": " << SecondsText(seconds)
        << (asGame ? " as the game plays the export in one object" : " as written");
    if (asGame) {
        out << ", " << run.dropped.size() << " of " << song->exportLines.size() << " lines dropped";
        if (run.loop.loops) {
            out << "; the program loops every " << CountText(run.loop.ticks, "tick", "ticks")
                << ", "
                << CountText(static_cast<uint64_t>(options.settings.passes), "pass", "passes")
                << " rendered";
        }
        const std::string caveat = SpeedCaveat(options.speed);
        if (!caveat.empty()) {
            out << "; " << caveat;
        }
    }
    out << '\n';
    return 0;
}

int RunAnalyzeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GameOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const int taken = TakeGameOption(args, i, /*passes=*/false, "--analyze", options, err);
        if (taken > 0) {
            return taken;
        }
        if (taken == 0) {
            continue;
        }
        if (IsOption(args[i])) {
            return UsageError("unknown option " + args[i] + " for --analyze", err);
        }
        paths.push_back(args[i]);
    }
    if (paths.size() != 1) {
        return UsageError("--analyze takes one song file", err);
    }
    const std::string& songPath = paths[0];
    std::optional<LoadedSong> loaded = LoadSong(songPath, err);
    if (!loaded) {
        return 1;
    }
    Song& song = *loaded->contents.song;
    const std::vector<int32_t>& order = loaded->contents.order;
    std::vector<std::string> warnings;

    out << songPath << ": " << CountText(song.modules.Count(), "module", "modules")
        << "; song order";
    for (int32_t n : order) {
        out << ' ' << n;
    }
    out << (order.empty() ? " empty\n" : "\n");

    for (GBucket* b = song.modules.First(); b != nullptr; b = song.modules.Next()) {
        ModuleBucket& module = *static_cast<ModuleBucket*>(b);
        const std::vector<std::string> lines = LinesOf(module);
        std::vector<PlayLine> parsed;
        uint64_t events = 0;
        uint64_t ticks = 0;
        for (const std::string& line : lines) {
            parsed.push_back(ParsePlayLine(line));
            events += parsed.back().events.size();
            ticks += parsed.back().Ticks();
        }
        const bool inSong = std::find(order.begin(), order.end(), module.number) != order.end();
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
        if (song.FindModule(order[e]) == nullptr) {
            warnings.push_back("song entry " + std::to_string(e + 1) + " names module " +
                               std::to_string(order[e]) +
                               ", which does not exist: the export has nothing for it");
        }
    }

    const std::vector<std::string>& lines = loaded->exportLines;
    const Timeline written = WrittenTimeline(lines);
    const GameRun game = RunAsGame(lines, options);
    const uint64_t gameTicks = game.timeline.TotalTicks();
    out << "\nsong as written: " << CountText(order.size(), "entry", "entries") << ", "
        << CountText(lines.size(), "line", "lines") << ", "
        << LengthText(written.events.size(), written.TotalTicks()) << '\n';
    out << "as the game plays the export pasted into one object: "
        << SecondsText(TicksToSeconds(gameTicks)) << " (" << CountText(gameTicks, "tick", "ticks")
        << "), " << game.dropped.size() << " of " << lines.size() << " lines dropped\n";
    if (options.settings.objectCycle != GameSettings{}.objectCycle ||
        options.speed != kDefaultGameSpeed) {
        out << "  at object cycle " << options.settings.objectCycle << " and game speed "
            << options.speed << '\n';
    }
    const std::string caveat = SpeedCaveat(options.speed);
    if (!caveat.empty()) {
        out << "  " << caveat << '\n';
    }
    if (game.loop.loops) {
        out << "  the program loops: " << ExportLineText(*loaded, game.loop.fromLine)
            << " jumps back to " << ExportLineText(*loaded, game.loop.toLine)
            << "; one pass of the loop lasts " << CountText(game.loop.ticks, "tick", "ticks")
            << " (" << SecondsText(TicksToSeconds(game.loop.ticks))
            << "), and the figures above are the first pass\n";
    }
    // What --export-game would write, at the same cycle (the default speed).
    GameReadyOptions ready;
    ready.objectCycle = options.settings.objectCycle;
    const GameReadyText readyText = MakeGameReady(lines, ready);
    if (!readyText.error.empty()) {
        out << "game-ready export (--export-game): refused: export " << readyText.error << '\n';
    } else {
        out << "game-ready export (--export-game): "
            << CountText(static_cast<uint64_t>(readyText.waits), "wait", "waits") << " added, "
            << CountText(static_cast<uint64_t>(readyText.splitLines), "line", "lines") << " split, "
            << SecondsText(TicksToSeconds(readyText.gameTicks)) << " ("
            << CountText(readyText.gameTicks, "tick", "ticks") << ") as the game will play it, "
            << (readyText.sameAsWritten
                    ? "nothing dropped, as written"
                    : std::to_string(readyText.droppedLines) + " lines dropped, not as written")
            << '\n';
        for (const GameReadyWarning& w : readyText.warnings) {
            out << "  " << ExportLineText(*loaded, w.line) << ": " << w.text << '\n';
        }
    }
    for (int32_t index : game.dropped) {
        const size_t i = static_cast<size_t>(index);
        warnings.push_back(
            ExportLineText(*loaded, i) +
            ": the game drops it; its 255-byte sound buffer is full when the object runs it at " +
            SecondsText(TicksToSeconds(game.fates[i].tick)));
    }
    for (const ProgramNote& note : game.notes) {
        if (note.kind == ProgramNote::kEnd) {
            // Only worth saying when the #end keeps lines from running.
            size_t after = 0;
            for (size_t l = note.line + 1; l < lines.size(); ++l) {
                after += game.fates[l].kind == LineFate::kNotRun ? 1 : 0;
            }
            if (after > 0) {
                warnings.push_back(ExportLineText(*loaded, note.line) +
                                   ": #end stops the object's program; the game never runs the " +
                                   CountText(after, "line", "lines") + " after it");
            }
            continue;
        }
        warnings.push_back(ExportLineText(*loaded, note.line) + ": " + NoteText(note));
    }

    out << "\nwarnings: " << (warnings.empty() ? "none" : std::to_string(warnings.size())) << '\n';
    for (const std::string& w : warnings) {
        out << "  " << w << '\n';
    }
    return 0;
}
