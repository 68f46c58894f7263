#include "cli/sound_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/song_program.h"
#include "fileio/file_io.h"
#include "fileio/file_replacer.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_walk.h"
#include "sound/game_model.h"
#include "sound/game_program.h"
#include "sound/game_ready.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "sound/play_text.h"
#include "sound/synth.h"
#include "sound/wav.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Sums of ticks stop growing past this, far beyond any WAV file's length,
// so no sum can wrap.
constexpr uint64_t kTickCap = uint64_t{1} << 60;

// Events and ticks of one module's lines played back to back.
struct ModuleLength {
    uint64_t events = 0;
    uint64_t ticks = 0;
};

ModuleLength LengthOf(const ModuleBucket& module) {
    ModuleLength length;
    for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
        const PlayLine parsed = ParsePlayLine(line.text);
        length.events += parsed.events.size();
        length.ticks += parsed.Ticks();
    }
    return length;
}

// The song as written, event by event: the song order's modules, their lines
// parsed one at a time as the synthesizer reaches them. Holds one line's
// events, whatever the song's length. The song must outlive the source.
class WrittenSongSource : public EventSource {
public:
    WrittenSongSource(const std::vector<int32_t>& songOrder, const ModuleIndex& index)
        : walk(songOrder, index) {}

    bool Next(TimedEvent& event) override {
        while (next >= events.size()) {
            if (!ParseNextLine()) {
                return false;
            }
        }
        const SoundEvent e = events[next++];
        event = {e.code, EventTicks(e)};
        return true;
    }

private:
    using Line = BucketRange<const LineBucket>::Iterator;

    bool ParseNextLine() {
        while (line == end) {
            const SongEntry* entry = walk.Next();
            if (entry == nullptr) {
                return false;
            }
            line = entry->Lines().begin();
            end = entry->Lines().end();
        }
        events = ParsePlayLine(line->text).events;
        next = 0;
        ++line;
        return true;
    }

    SongWalk walk;
    Line line;                      // the next line of the entry being played
    Line end;                       // past its last line
    std::vector<SoundEvent> events; // the current line's events
    size_t next = 0;                // the next of them to give
};

// The WAV's bytes streamed into fileio's replace-on-commit writer, so the
// render holds one block of samples whatever the song's length.
class WavFileSink : public ByteSink {
public:
    explicit WavFileSink(const std::string& target) : file(target) {}
    std::optional<std::string> Open() { return file.Open(); }
    std::optional<std::string> Write(std::string_view more) override { return file.Write(more); }
    std::optional<std::string> Commit() { return file.Commit(); }
    const std::string& Warning() const { return file.Warning(); }

private:
    FileReplacer file;
};

std::string SecondsText(double seconds) {
    char text[64];
    // 64 bits everywhere: a long has 32 on Windows, and songs run past 68 years of seconds.
    const long long whole = static_cast<long long>(seconds);
    if (seconds >= 3600.0) {
        std::snprintf(text, sizeof text, "%.2f s (%lld:%02lld:%02lld)", seconds, whole / 3600,
                      whole / 60 % 60, whole % 60);
    } else if (seconds >= 60.0) {
        std::snprintf(text, sizeof text, "%.2f s (%lld:%02lld)", seconds, whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string LengthText(uint64_t events, uint64_t ticks) {
    return CountText(events, "event", "events") + ", " + CountText(ticks, "tick", "ticks") + ", " +
           SecondsText(TicksToSeconds(ticks));
}

// "2nd", "3rd", "11th", ...
std::string OrdinalText(uint64_t n) {
    const uint64_t tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    }
    return std::to_string(n) + suffix;
}

std::string Where(int32_t module, size_t line) {
    return "module " + std::to_string(module) + " line " + std::to_string(line + 1);
}

// Where export lines come from: the first export line of each song entry.
// Empty when it does not add up to the export (never expected), and the
// report then names export lines only.
std::vector<size_t> EntryStarts(const BatchSong& song, size_t exportLines, size_t entries) {
    std::vector<size_t> starts;
    starts.reserve(entries);
    size_t at = 0;
    for (const SongEntry& entry : SongWalk(song.document.order, song.modules)) {
        if (entry.index >= entries) {
            break;
        }
        starts.push_back(at);
        if (entry.module != nullptr) {
            at += static_cast<size_t>(entry.module->lines->Count());
        }
    }
    if (at != exportLines) {
        starts.clear();
    }
    return starts;
}

// "export line 3 (module 2 line 1, song entry 2)"; without its origin when the origins are
// missing.
std::string ExportLineText(const BatchSong& song, const std::vector<size_t>& starts, size_t index) {
    std::string text = "export line " + std::to_string(index + 1);
    if (!starts.empty()) {
        // The last entry starting at or before the line: entries of missing
        // modules start where the next one does and hold no line.
        const auto after = std::upper_bound(starts.begin(), starts.end(), index);
        const size_t entry = static_cast<size_t>(after - starts.begin()) - 1;
        text += " (" + Where(song.document.order[entry], index - starts[entry]) + ", song entry " +
                std::to_string(entry + 1) + ")";
    }
    return text;
}

// --analyze models the game's run over the song entries whose export lines add up to at most
// this many (and over the first entry, however long): a 400 KB song file can name a
// 1,000-line module 200,000 times.
constexpr uint64_t kAnalyzeModelledLines = 500000;

struct ModelledPart {
    size_t entries = 0;    // the first song entries, which the model runs
    uint64_t allLines = 0; // the export lines of the whole song order
};

ModelledPart ModelledEntries(const std::vector<int32_t>& order, const ModuleIndex& modules,
                             uint64_t bound) {
    ModelledPart part;
    bool within = true;
    for (const SongEntry& entry : SongWalk(order, modules)) {
        const ModuleBucket* module = entry.module;
        const auto lines = module != nullptr ? static_cast<uint64_t>(module->lines->Count()) : 0;
        part.allLines += lines;
        if (within && (part.entries == 0 || part.allLines <= bound)) {
            part.entries = entry.index + 1;
        } else {
            within = false;
        }
    }
    return part;
}

// The game-model options of --render --as-game and --analyze.
struct GameOptions {
    GameSettings settings;
    int32_t speed = kDefaultGameSpeed;
};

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
            i + 1 < args.size() ? WholeNumberIn(args[i + 1], limits.lowest, limits.highest)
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

// Where turns fall after a change of cycle, or at a cycle that does not
// divide 420, rests on the object's stat number and the game's tick counter.
std::string PhaseCaveat(const GameSettings& settings) {
    return std::string("turns after a #cycle change, or at a cycle that does not divide 420, fall "
                       "where the game's tick counter (1 to 420) matches the object's stat "
                       "number modulo its cycle: placed for stat ") +
           std::to_string(settings.statNumber) + (settings.statKnown ? "" : " (assumed)") +
           " with the counter at " + std::to_string(settings.firstCounter) +
           " when the board starts";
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
    case ProgramNote::kAssumedTake:
        return note.detail + " depends on what the player has: assumed to succeed, so #" +
               note.word + " (which the game runs when it fails) is not run";
    }
    return {};
}

// Keeps the drops and notes of a game run, unless there are so many that a
// later run must tell them again: a program full of them is never held whole.
class NoteCollector : public GameObserver {
public:
    void Noted(const ProgramNote& note) override {
        if (note.kind == ProgramNote::kEnd) {
            ends[note.line] = 0;
        } else {
            ++others;
        }
        if (overflow) {
            return;
        }
        if (kept.size() == kKeep) {
            kept = {};
            overflow = true;
            return;
        }
        kept.push_back(note);
    }
    void Dropped(uint64_t line, uint64_t tick) override {
        if (dropsOverflow) {
            return;
        }
        if (drops.size() == kKeep) {
            drops = {};
            dropsOverflow = true;
            return;
        }
        drops.push_back({line, tick});
    }
    static constexpr size_t kKeep = 1 << 16;
    std::vector<std::pair<uint64_t, uint64_t>> drops; // line and tick, unless `dropsOverflow`
    bool dropsOverflow = false;
    std::vector<ProgramNote> kept; // in order, unless `overflow`
    bool overflow = false;
    uint64_t others = 0; // notes but "#end"
    // Per "#end" line: the lines after it that never run, once counted.
    std::unordered_map<uint64_t, uint64_t> ends;
};

// Prints each line the game drops as the run reaches it.
class DropTeller : public GameObserver {
public:
    DropTeller(std::ostream& out, const BatchSong& song, const std::vector<size_t>& starts)
        : out_(out), song_(song), starts_(starts) {}
    void Dropped(uint64_t line, uint64_t tick) override {
        out_ << "  " << ExportLineText(song_, starts_, line)
             << ": the game drops it; its 255-byte sound buffer is full when the object runs it "
                "at "
             << SecondsText(TicksToSeconds(tick)) << '\n';
    }

private:
    std::ostream& out_;
    const BatchSong& song_;
    const std::vector<size_t>& starts_;
};

// Prints the program's notes as warnings.
class NoteTeller : public GameObserver {
public:
    NoteTeller(std::ostream& out, const BatchSong& song, const std::vector<size_t>& starts,
               const std::unordered_map<uint64_t, uint64_t>& ends)
        : out_(out), song_(song), starts_(starts), ends_(ends) {}
    void Noted(const ProgramNote& note) override {
        if (note.kind == ProgramNote::kEnd) {
            const uint64_t after = ends_.at(note.line);
            if (after > 0) {
                out_ << "  " << ExportLineText(song_, starts_, note.line)
                     << ": #end stops the object's program; the game never runs the "
                     << CountText(after, "line", "lines") << " after it\n";
            }
            return;
        }
        out_ << "  " << ExportLineText(song_, starts_, note.line) << ": " << NoteText(note) << '\n';
    }

private:
    std::ostream& out_;
    const BatchSong& song_;
    const std::vector<size_t>& starts_;
    const std::unordered_map<uint64_t, uint64_t>& ends_;
};

} // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool asGame = false;
    bool gameOption = false;
    GameOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (EndOfOptions(args, i, paths)) {
            break;
        }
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
            return UnknownOption(arg, "--render", err);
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
    std::optional<BatchSong> song = LoadSongToWrite(songPath, wavPath, err);
    if (!song) {
        return 1;
    }

    // The length is settled before anything is built: as written it is the
    // sum of each entry's module, found one module at a time; as the game
    // plays it, a first run of the model over the song's modules gives it,
    // keeping nothing but the figures.
    std::unique_ptr<Synthesizer> synth;
    std::unique_ptr<PieceProgram> program;
    GameSummary run;
    uint64_t ticks = 0;
    if (asGame) {
        program = SongProgram(song->document.order, song->modules);
        run = GameModel(*program, options.settings, nullptr).Finish();
        ticks = run.ticks;
    } else {
        std::vector<uint64_t> moduleTicks; // per module the walk reaches
        for (const SongEntry& entry : SongWalk(song->document.order, song->modules)) {
            if (entry.module == nullptr) {
                continue;
            }
            if (entry.firstVisit) {
                moduleTicks.push_back(LengthOf(*entry.module).ticks);
            }
            ticks += moduleTicks[entry.visit];
            if (ticks > kTickCap) {
                break; // far past the limit; stop before the sum could wrap
            }
        }
    }
    const double seconds = TicksToSeconds(ticks);
    if (TickToSample(ticks) > kMaxWavSamples) {
        err << "Orlano: " << Shown(songPath) << ": the song lasts "
            << (ticks > kTickCap ? "over " : "") << SecondsText(seconds) << ", longer than the "
            << SecondsText(static_cast<double>(kMaxWavSamples) / kSampleRate)
            << " a WAV file can hold (4 GiB)\n";
        return 1;
    }
    if (asGame) {
        synth = std::make_unique<Synthesizer>(
            std::make_unique<GameEventSource>(*program, options.settings), ticks);
    } else {
        synth = std::make_unique<Synthesizer>(
            std::make_unique<WrittenSongSource>(song->document.order, song->modules), ticks);
    }
    try {
        WavFileSink file(wavPath);
        if (auto problem = file.Open()) {
            err << "Orlano: " << *problem << '\n';
            return 1;
        }
        if (auto problem = StreamWav(*synth, file)) {
            err << "Orlano: " << Shown(songPath) << ": " << *problem << '\n';
            return 1;
        }
        if (auto problem = file.Commit()) {
            err << "Orlano: " << *problem << '\n';
            return 1;
        }
        PrintWarning(file.Warning(), err);
    } catch (const std::bad_alloc&) {
        err << "Orlano: " << Shown(songPath) << ": not enough memory to render "
            << SecondsText(seconds) << " of sound\n";
        return 1;
    }
    out << Shown(wavPath) << ": " << SecondsText(seconds)
        << (asGame ? " as the game plays the export in one object" : " as written");
    if (asGame) {
        out << ", " << run.droppedLines << " of " << program->LineCount() << " lines dropped";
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
        if (run.phaseDependent) {
            out << "; " << PhaseCaveat(options.settings);
        }
    }
    out << '\n';
    return 0;
}

int RunAnalyzeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GameOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        if (EndOfOptions(args, i, paths)) {
            break;
        }
        const int taken = TakeGameOption(args, i, /*passes=*/false, "--analyze", options, err);
        if (taken > 0) {
            return taken;
        }
        if (taken == 0) {
            continue;
        }
        if (IsOption(args[i])) {
            return UnknownOption(args[i], "--analyze", err);
        }
        paths.push_back(args[i]);
    }
    if (paths.size() != 1) {
        return UsageError("--analyze takes one song file", err);
    }
    const std::string& songPath = paths[0];
    std::optional<BatchSong> loaded = LoadBatchSong(songPath, err);
    if (!loaded) {
        return 1;
    }
    Song& song = *loaded->document.song;
    const std::vector<int32_t>& order = loaded->document.order;
    std::vector<std::string> warnings;

    out << Shown(songPath) << ": " << CountText(song.modules.Count(), "module", "modules")
        << "; song order";
    for (int32_t n : order) {
        out << ' ' << n;
    }
    out << (order.empty() ? " empty\n" : "\n");

    const std::unordered_set<int32_t> inOrder(order.begin(), order.end());
    std::unordered_map<const ModuleBucket*, ModuleLength> lengths;
    std::unordered_map<int32_t, uint64_t> sameNumber; // modules of a number after the first
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        const std::vector<std::string> lines = LineTexts(module);
        std::vector<PlayLine> parsed;
        uint64_t events = 0;
        uint64_t ticks = 0;
        for (const std::string& line : lines) {
            parsed.push_back(ParsePlayLine(line));
            events += parsed.back().events.size();
            ticks += parsed.back().Ticks();
        }
        lengths[&module] = {events, ticks};
        const bool inSong = inOrder.count(module.number) != 0;
        // A module whose number an earlier one has: every lookup by number,
        // the export's and the song order's, finds the earlier one.
        const bool shadowed = loaded->modules.Find(module.number) != &module;
        out << "\nmodule " << module.number << ": " << CountText(lines.size(), "line", "lines")
            << ", " << LengthText(events, ticks)
            << (shadowed ? " (shadowed by the module of the same number before it: never played)"
                : inSong ? ""
                         : " (not in the song order)")
            << '\n';
        if (shadowed) {
            warnings.push_back("module " + std::to_string(module.number) + " (the " +
                               OrdinalText(++sameNumber[module.number] + 1) +
                               " of that number) is shadowed by the first: the export and the "
                               "song order never reach it, and its lines are not in the export");
        }
        for (size_t l = 0; l < lines.size(); ++l) {
            out << "  line " << (l + 1) << ": ";
            if (parsed[l].isPlay) {
                out << LengthText(parsed[l].events.size(), parsed[l].Ticks());
            } else {
                out << "not a #PLAY command";
                if (const std::string meaning = NotPlayMeaning(lines[l]); !meaning.empty()) {
                    out << ": " << meaning;
                }
            }
            const std::string ignored = IgnoredText(lines[l], parsed[l]);
            if (!ignored.empty()) {
                out << "; ignored: " << ignored;
            }
            out << "\n    " << lines[l] << '\n';
            if (shadowed) {
                continue; // the game never sees its lines
            }
            for (const std::string& w : LineWarnings(lines[l], parsed[l])) {
                warnings.push_back(Where(module.number, l) + ": " + w);
            }
        }
    }

    // As written: each entry's module, as the loop above measured it.
    ModuleLength written;
    for (const SongEntry& entry : SongWalk(order, loaded->modules)) {
        if (entry.module == nullptr) {
            warnings.push_back("song entry " + std::to_string(entry.index + 1) + " names module " +
                               std::to_string(entry.number) +
                               ", which does not exist: the export has nothing for it");
            continue;
        }
        written.events += lengths[entry.module].events;
        written.ticks += lengths[entry.module].ticks;
    }
    // A short song file can name one long module many times over; the game's run is modelled
    // for the song entries that fit the bound, so that the analysis takes seconds (each entry
    // of the first ones is modelled as the game plays it, whatever the bound).
    const ModelledPart modelled = ModelledEntries(order, loaded->modules, kAnalyzeModelledLines);
    const std::vector<int32_t> modelledOrder(
        order.begin(), order.begin() + static_cast<std::ptrdiff_t>(modelled.entries));
    const std::unique_ptr<PieceProgram> program = SongProgram(modelledOrder, loaded->modules);
    const uint64_t lineCount = program->LineCount();
    const std::vector<size_t> starts = EntryStarts(*loaded, lineCount, modelled.entries);

    // The game's run, first for its figures. Its drops and notes are told
    // after the other warnings, as later runs of the same program reach
    // them, so none of them is kept: the count comes from this one.
    NoteCollector notes;
    GameModel model(*program, options.settings, &notes);
    const GameSummary game = model.Finish();
    const uint64_t gameTicks = game.ticks;
    uint64_t gameWarnings = game.droppedLines + notes.others;
    for (auto& [line, after] : notes.ends) {
        // Only worth saying when the #end keeps lines from running.
        after = model.NotRunAfter(line, lineCount);
        gameWarnings += after > 0 ? 1 : 0;
    }

    out << "\nsong as written: " << CountText(order.size(), "entry", "entries") << ", "
        << CountText(modelled.allLines, "line", "lines") << ", "
        << LengthText(written.events, written.ticks) << '\n';
    out << "as the game plays the export pasted into one object: "
        << SecondsText(TicksToSeconds(gameTicks)) << " (" << CountText(gameTicks, "tick", "ticks")
        << "), " << game.droppedLines << " of " << lineCount << " lines dropped\n";
    if (modelled.entries < order.size()) {
        out << "  modelled for the first "
            << CountText(modelled.entries, "song entry", "song entries") << " of " << order.size()
            << " (" << lineCount << " of " << modelled.allLines
            << " export lines): --analyze models at most " << kAnalyzeModelledLines
            << " export lines of the game's run, so that it takes seconds; these figures, the "
               "game-ready export's and the drops below are of those lines\n";
    }
    if (options.settings.objectCycle != GameSettings{}.objectCycle ||
        options.speed != kDefaultGameSpeed) {
        out << "  at object cycle " << options.settings.objectCycle << " and game speed "
            << options.speed << '\n';
    }
    const std::string caveat = SpeedCaveat(options.speed);
    if (!caveat.empty()) {
        out << "  " << caveat << '\n';
    }
    if (game.phaseDependent) {
        out << "  " << PhaseCaveat(options.settings) << '\n';
    }
    if (game.loop.loops) {
        out << "  the program loops: " << ExportLineText(*loaded, starts, game.loop.fromLine)
            << " jumps back to " << ExportLineText(*loaded, starts, game.loop.toLine)
            << "; one pass of the loop lasts " << CountText(game.loop.ticks, "tick", "ticks")
            << " (" << SecondsText(TicksToSeconds(game.loop.ticks))
            << "), and the figures above are the first pass\n";
    }
    // What --export-game would write, at the same cycle (the default speed).
    GameReadyOptions ready;
    ready.objectCycle = options.settings.objectCycle;
    ProgramLineSource exportLines(*program);
    const GameReadyText readyText = MakeGameReady(exportLines, ready, /*keepLines=*/false);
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
        if (readyText.loops) {
            out << "  the game-ready loop: " << ExportLineText(*loaded, starts, readyText.loopFrom)
                << " jumps back to " << ExportLineText(*loaded, starts, readyText.loopTo)
                << "; one pass plays " << CountText(readyText.passTicks, "tick", "ticks") << " ("
                << SecondsText(TicksToSeconds(readyText.passTicks))
                << "), seamless: every pass as written, checked over "
                << CountText(static_cast<uint64_t>(readyText.passesChecked), "pass", "passes")
                << " (from there the buffer at the jump repeats)\n";
        }
        for (const GameReadyWarning& w : readyText.warnings) {
            out << "  " << ExportLineText(*loaded, starts, w.line) << ": " << w.text << '\n';
        }
    }

    const uint64_t total = warnings.size() + gameWarnings;
    out << "\nwarnings: " << (total == 0 ? "none" : std::to_string(total)) << '\n';
    for (const std::string& w : warnings) {
        out << "  " << w << '\n';
    }
    DropTeller drops(out, *loaded, starts);
    if (!notes.dropsOverflow) {
        for (const auto& [line, tick] : notes.drops) {
            drops.Dropped(line, tick);
        }
    } else {
        GameModel again(*program, options.settings, &drops);
        while (again.Step()) {
        }
    }
    NoteTeller teller(out, *loaded, starts, notes.ends);
    if (!notes.overflow) {
        for (const ProgramNote& note : notes.kept) {
            teller.Noted(note);
        }
    } else {
        GameModel again(*program, options.settings, &teller);
        while (again.Step()) {
        }
    }
    return 0;
}
