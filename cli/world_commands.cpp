#include "cli/world_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "fileio/file_io.h"
#include "fileio/file_update.h"
#include "song/song.h"
#include "sound/game_ready.h"
#include "sound/music.h"
#include "sound/play_text.h"
#include "world/world_file.h"

#include <memory>
#include <optional>

namespace {

// The game's editor keeps no more lines of one program.
constexpr size_t kEditorMaxLines = 1024;

int Fail(const std::string& file, const std::string& problem, std::ostream& err) {
    err << "Orlano: " << file << ": " << problem << '\n';
    return 1;
}

bool LoadWorld(const std::string& path, std::ostream& err, LoadedWorld& loaded) {
    std::string problem;
    std::optional<LoadedWorld> read = LoadWorldFile(path, problem);
    if (!read) {
        err << "Orlano: " << problem << '\n';
        return false;
    }
    loaded = std::move(*read);
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string CountText(size_t n, const char* one, const char* many) {
    return GroupedNumber(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

size_t PlayLineCount(std::string_view code) {
    size_t count = 0;
    for (std::string_view line : ProgramLines(code)) {
        count += IsPlayCommand(line) ? 1 : 0;
    }
    return count;
}

std::string StatList(const WorldBoard& board, const std::vector<int>& stats) {
    std::string text;
    for (size_t i = 0; i < stats.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += StatText(board.stats[static_cast<size_t>(stats[i])]);
    }
    return text;
}

// The options and words of --into-world and --from-world.
struct Arguments {
    std::vector<std::string> words;
    std::optional<int> cycle;
    std::optional<int> stat;
    bool unshare = false;
    bool allLines = false;
};

// Reads the arguments; the flags a command does not take are usage errors.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args,
                                        const std::string& command, bool intoWorld,
                                        std::ostream& err) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (intoWorld && arg == "--cycle") {
            parsed.cycle = hasValue ? WholeNumberIn(args[++i], 1, 32767) : std::nullopt;
            if (!parsed.cycle) {
                UsageError("--cycle takes a whole number from 1 to 32767", err);
                return std::nullopt;
            }
        } else if (arg == "--stat") {
            parsed.stat = hasValue ? WholeNumberIn(args[++i], 1, 32767) : std::nullopt;
            if (!parsed.stat) {
                UsageError("--stat takes a stat number from 1 up, as --world lists them", err);
                return std::nullopt;
            }
        } else if (intoWorld && arg == "--unshare") {
            parsed.unshare = true;
        } else if (!intoWorld && arg == "--all-lines") {
            parsed.allLines = true;
        } else if (IsOption(arg)) {
            UsageError("unknown option " + arg + " for " + command, err);
            return std::nullopt;
        } else {
            parsed.words.push_back(arg);
        }
    }
    return parsed;
}

// The board BOARD names, or a message.
std::optional<size_t> FindBoard(const World& world, const std::string& text, std::string& problem) {
    const int last = static_cast<int>(world.boards.size()) - 1;
    if (std::optional<int> n = WholeNumberIn(text, 0, last)) {
        return static_cast<size_t>(*n);
    }
    problem = "has no board " + Quoted(text) + " (boards are numbered 0 to " +
              std::to_string(last) + ", as --world lists them)";
    return std::nullopt;
}

// The stat OBJECT names on the board, or a message. Stats that run one
// program share its name; among them the one holding the bytes is the object.
std::optional<int> FindObject(const LoadedWorld& loaded, const WorldBoard& board, std::string name,
                              std::optional<int> chosen, std::string& problem) {
    if (!name.empty() && name[0] == '@') {
        name.erase(0, 1);
    }
    const std::vector<int> named = StatsNamed(loaded.bytes, board, name);
    const std::string where = "board " + std::to_string(board.number);
    if (named.empty()) {
        problem = where + " has no object named @" + name;
        return std::nullopt;
    }
    if (chosen) {
        for (int s : named) {
            if (s == *chosen) {
                return s;
            }
        }
        problem = where + ": stat " + std::to_string(*chosen) + " is not named @" + name +
                  " (these are: " + StatList(board, named) + ")";
        return std::nullopt;
    }
    const int holder = board.stats[static_cast<size_t>(named.front())].codeHolder;
    for (int s : named) {
        if (board.stats[static_cast<size_t>(s)].codeHolder != holder) {
            problem = "the name @" + name + " is not unique on " + where + ": " +
                      StatList(board, named) + "; --stat N picks one";
            return std::nullopt;
        }
    }
    for (int s : named) {
        if (s == holder) {
            return s;
        }
    }
    return named.front();
}

const char* const kUnshareHint = " (--unshare gives it its own code and leaves theirs as it is)";

} // namespace

std::optional<std::string> SongProgramLines(const Song& song, const std::vector<int32_t>& order,
                                            int cycle, std::string& error, int startCycle) {
    GameReadyOptions options;
    options.objectCycle = cycle;
    options.startCycle = startCycle;
    const GameReadyText text = MakeGameReady(SplitLines(FormatExport(song, order)), options);
    if (!text.error.empty()) {
        error = "export " + text.error;
        return std::nullopt;
    }
    return FormatGameReady(text);
}

std::optional<LoadedWorld> LoadWorldFile(const std::string& path, std::string& error) {
    LoadedWorld loaded;
    if (auto problem = ReadWholeFile(path, loaded.bytes, {kMaxWorldFileBytes, "ZZT world"})) {
        error = *problem;
        return std::nullopt;
    }
    std::string problem;
    std::optional<World> world = ReadWorld(loaded.bytes, problem);
    if (!world) {
        error = path + ": " + problem;
        return std::nullopt;
    }
    loaded.world = std::move(*world);
    return loaded;
}

std::vector<WorldListLine> WorldListing(const std::string& path, const LoadedWorld& loaded) {
    std::vector<WorldListLine> lines;
    const World& world = loaded.world;
    std::string head =
        path + ": " + Quoted(world.name) + ", " + CountText(world.boards.size(), "board", "boards");
    if (world.boards.size() > static_cast<size_t>(kGameMaxBoards)) {
        head += " (the game holds at most " + std::to_string(kGameMaxBoards) + ")";
    }
    if (world.trailingBytes > 0) {
        head += ", " + CountText(world.trailingBytes, "byte", "bytes") + " after the last board";
    }
    lines.push_back({std::move(head), -1, -1});
    const auto limit = static_cast<long long>(kMaxBoardBytes);
    for (const WorldBoard& board : world.boards) {
        std::string text = "board " + std::to_string(board.number) + " " + Quoted(board.title) +
                           ": " + GroupedNumber(board.length) + " of " + GroupedNumber(limit) +
                           " bytes";
        if (board.length > limit) {
            text += " (" + GroupedNumber(board.length - limit) + " over the game's limit)";
        }
        text += ", " + CountText(board.stats.size(), "stat", "stats");
        if (board.stats.size() > static_cast<size_t>(kGameMaxStats)) {
            text += " (the game holds at most " + std::to_string(kGameMaxStats) + ")";
        }
        if (board.bytesAfterStats > 0) {
            text += ", " + CountText(board.bytesAfterStats, "byte", "bytes") + " after the stats";
        }
        lines.push_back({std::move(text), board.number, -1});
        for (const WorldStat& stat : board.stats) {
            const std::string_view code = StatCode(loaded.bytes, board, stat);
            const std::string_view name = ProgramName(code);
            if (stat.index == 0 || name.empty()) {
                continue;
            }
            std::string object = "  @" + std::string(name) + "  " + StatText(stat);
            if (stat.element != kElementObject) {
                object += stat.element == kElementScroll
                              ? ", a scroll"
                              : ", element " + std::to_string(stat.element);
            }
            object += ", " + CountText(code.size(), "byte", "bytes") + " of code, " +
                      CountText(PlayLineCount(code), "#PLAY line", "#PLAY lines");
            const std::vector<int> sharing = StatsSharingCode(board, stat.index);
            if (!sharing.empty()) {
                object += ", code shared with " + StatList(board, sharing);
            }
            lines.push_back({std::move(object), board.number, stat.index});
        }
    }
    return lines;
}

WorldPut PutSongIntoWorld(const Song& song, const std::vector<int32_t>& order,
                          const LoadedWorld& loaded, size_t boardIndex, int stat,
                          std::optional<int> cycleOption, SharedCode shared) {
    WorldPut put;
    const WorldBoard& board = loaded.world.boards[boardIndex];
    const WorldStat& target = board.stats[static_cast<size_t>(stat)];
    const std::string_view oldCode = StatCode(loaded.bytes, board, target);
    const std::string name(ProgramName(oldCode));
    // The game never runs a stat of cycle 0, so no program, not even one
    // that sets its own cycle, would play there; the stat's cycle is not
    // ours to change.
    if (target.cycle < 1) {
        put.error = "@" + name + " on board " + std::to_string(board.number) + " has cycle " +
                    std::to_string(target.cycle) + ", so it never runs and cannot play a song";
        return put;
    }
    const int cycle = cycleOption.value_or(target.cycle);
    std::string refusal;
    const std::optional<std::string> songLines =
        SongProgramLines(song, order, cycle, refusal, target.cycle);
    if (!songLines) {
        put.error = refusal;
        put.songRefused = true;
        return put;
    }
    // The whole name line stays: what follows the name titles the object's windows.
    const std::string program = NamedProgram(ProgramNameLine(oldCode), *songLines);
    if (auto refused = ReplaceStatCode(loaded.bytes, loaded.world, boardIndex, stat, program,
                                       shared, put.bytes)) {
        put.error = *refused;
        if (shared == SharedCode::kRefuse && !StatsSharingCode(board, stat).empty()) {
            put.hint = WorldPutHint::kUnshare;
        }
        put.bytes.clear();
        return put;
    }
    put.changed = put.bytes != loaded.bytes;
    const size_t lines = ProgramLines(program).size();
    const long long boardBytes = static_cast<long long>(board.length) +
                                 static_cast<long long>(put.bytes.size()) -
                                 static_cast<long long>(loaded.bytes.size());
    put.summary = "board " + std::to_string(board.number) + ", @" + name + " (" + StatText(target) +
                  "): " + CountText(lines, "line", "lines") + ", " +
                  CountText(program.size(), "byte", "bytes") + " of code at cycle " +
                  std::to_string(cycle) + "; the board is " + GroupedNumber(boardBytes) + " of " +
                  GroupedNumber(static_cast<long long>(kMaxBoardBytes)) + " bytes" +
                  (put.changed ? "" : " (unchanged)");
    if (lines > kEditorMaxLines) {
        put.note = "the game's editor keeps only the first " +
                   GroupedNumber(static_cast<long long>(kEditorMaxLines)) +
                   " lines of a program it opens; the game itself runs them all";
    }
    return put;
}

WorldTake TakeSongFromWorld(const LoadedWorld& loaded, size_t boardIndex, int stat, bool allLines) {
    WorldTake take;
    const WorldBoard& board = loaded.world.boards[boardIndex];
    const std::string_view code =
        StatCode(loaded.bytes, board, board.stats[static_cast<size_t>(stat)]);
    take.objectText =
        "@" + std::string(ProgramName(code)) + " on board " + std::to_string(board.number);

    auto song = std::make_unique<Song>(Song::NoModules{});
    auto* module = new ModuleBucket(1);
    song->modules.Append(module);
    const std::vector<std::string_view> lines = ProgramLines(code);
    // The first line names the object; --into-world writes it again.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!allLines && !IsPlayCommand(lines[i])) {
            continue;
        }
        if (LineMarkWord(lines[i]) != std::string_view::npos) {
            take.unstorable.push_back(i + 1);
            continue;
        }
        std::string text = SongFileLineText(lines[i]);
        take.respaced += text != lines[i] ? 1 : 0;
        module->lines->Append(new LineBucket(std::move(text)));
        ++take.stored;
    }
    if (take.stored == 0) {
        take.error = take.objectText + " has no " + (allLines ? "lines" : "#PLAY lines") +
                     " to take" + (take.unstorable.empty() ? "" : " that a song file can hold");
        return take;
    }
    take.contents.order = {1};
    take.contents.song = std::move(song);
    return take;
}

int RunWorldListCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    if (args.size() != 1 || IsOption(args[0])) {
        return UsageError("--world takes one world file", err);
    }
    LoadedWorld loaded;
    if (!LoadWorld(args[0], err, loaded)) {
        return 1;
    }
    for (const WorldListLine& line : WorldListing(args[0], loaded)) {
        out << line.text << '\n';
    }
    return 0;
}

int RunIntoWorldCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    std::optional<Arguments> parsed = ParseArguments(args, "--into-world", true, err);
    if (!parsed) {
        return 2;
    }
    if (parsed->words.size() != 4) {
        return UsageError("--into-world takes a song file, a world file, a board and an object",
                          err);
    }
    const std::string& songPath = parsed->words[0];
    const std::string& worldPath = parsed->words[1];
    if (SameFile(songPath, worldPath)) {
        return Fail(worldPath, "is the song file itself", err);
    }
    std::optional<BatchSong> song = LoadBatchSong(songPath, err);
    if (!song) {
        return 1;
    }
    // Locked from the read to the write: a run at once waits, a change by another program is
    // refused at the write.
    FileUpdate update;
    if (auto refused = update.Read(worldPath, {kMaxWorldFileBytes, "ZZT world"})) {
        err << "Orlano: " << *refused << '\n';
        return 1;
    }
    LoadedWorld loaded;
    if (!LoadWorld(worldPath, err, loaded)) {
        return 1;
    }
    if (loaded.bytes != update.Bytes()) {
        return Fail(worldPath, "another program changed it while it was read", err);
    }
    std::string problem;
    const std::optional<size_t> boardIndex = FindBoard(loaded.world, parsed->words[2], problem);
    if (!boardIndex) {
        return Fail(worldPath, problem, err);
    }
    const WorldBoard& board = loaded.world.boards[*boardIndex];
    const std::optional<int> stat =
        FindObject(loaded, board, parsed->words[3], parsed->stat, problem);
    if (!stat) {
        return Fail(worldPath, problem, err);
    }
    const WorldPut put = PutSongIntoWorld(
        *song->document.song, song->document.order, loaded, *boardIndex, *stat, parsed->cycle,
        parsed->unshare ? SharedCode::kGiveOwnCode : SharedCode::kRefuse);
    if (!put.error.empty()) {
        std::string hint;
        if (put.hint == WorldPutHint::kUnshare) {
            hint = kUnshareHint;
        }
        return Fail(put.songRefused ? songPath : worldPath, put.error + hint, err);
    }
    if (put.changed) {
        std::string warning;
        if (auto problemWriting = update.Commit(put.bytes, &warning)) {
            err << "Orlano: " << *problemWriting << '\n';
            return 1;
        }
        PrintWarning(warning, err);
    }
    out << worldPath << ": " << put.summary << '\n';
    if (!put.note.empty()) {
        out << "note: " << put.note << '\n';
    }
    return 0;
}

int RunFromWorldCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    std::optional<Arguments> parsed = ParseArguments(args, "--from-world", false, err);
    if (!parsed) {
        return 2;
    }
    if (parsed->words.size() != 4) {
        return UsageError("--from-world takes a world file, a board, an object and a song file",
                          err);
    }
    const std::string& worldPath = parsed->words[0];
    const std::string& songPath = parsed->words[3];
    if (SameFile(songPath, worldPath)) {
        return Fail(songPath, "is the world file itself; the song needs a name of its own", err);
    }
    LoadedWorld loaded;
    if (!LoadWorld(worldPath, err, loaded)) {
        return 1;
    }
    std::string problem;
    const std::optional<size_t> boardIndex = FindBoard(loaded.world, parsed->words[1], problem);
    if (!boardIndex) {
        return Fail(worldPath, problem, err);
    }
    const WorldBoard& board = loaded.world.boards[*boardIndex];
    const std::optional<int> stat =
        FindObject(loaded, board, parsed->words[2], parsed->stat, problem);
    if (!stat) {
        return Fail(worldPath, problem, err);
    }
    const WorldTake take = TakeSongFromWorld(loaded, *boardIndex, *stat, parsed->allLines);
    if (!take.error.empty()) {
        return Fail(
            worldPath,
            take.error + (parsed->allLines ? "" : " (--all-lines takes its other lines too)"), err);
    }
    std::string warning;
    if (auto problemWriting = WriteSongFile(take.contents, songPath, warning)) {
        err << "Orlano: " << *problemWriting << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    out << songPath << ": module 1 holds " << CountText(take.stored, "line", "lines") << " of "
        << take.objectText;
    if (take.respaced > 0) {
        out << " (spacing made single in " << CountText(take.respaced, "line", "lines") << ")";
    }
    out << '\n';
    for (size_t line : take.unstorable) {
        out << worldPath << ": line " << line << " of " << take.objectText
            << " left out: a word in it begins with \"~!\", which ends a line in a song file\n";
    }
    return 0;
}
