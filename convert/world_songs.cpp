#include "convert/world_songs.h"

#include "convert/game_ready_text.h"
#include "fileio/file_io.h"
#include "song/song_file.h"
#include "sound/music.h"
#include "sound/play_text.h"

#include <memory>

namespace {

// The game's editor keeps no more lines of one program.
constexpr size_t kEditorMaxLines = 1024;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// How messages name a stat: "@Piano" when its program names it, else its
// number and place.
std::string ObjectText(std::string_view name, const WorldStat& stat) {
    return name.empty() ? StatText(stat) : "@" + std::string(name);
}

// Why --into-world cannot put a song into `stat`, or empty: only an object
// runs its program every cycle.
std::string NotAMusicObject(const WorldBoard& board, const WorldStat& stat, std::string_view name) {
    const std::string what = ObjectText(name, stat) + " on board " + std::to_string(board.number);
    if (stat.element == kElementObject) {
        return {};
    }
    if (stat.element == kElementScroll) {
        return what + " is a scroll: the game runs its program once, when the player touches it, "
                      "and then removes it, so most of the song would never play";
    }
    return what + " is " +
           (stat.element < 0 ? std::string("off the board")
                             : "element " + std::to_string(stat.element) + ", not an object") +
           ": its program is not run every cycle, so the song would not play";
}

size_t PlayLineCount(std::string_view code) {
    size_t count = 0;
    for (std::string_view line : ProgramLines(code)) {
        count += IsPlayCommand(line) ? 1 : 0;
    }
    return count;
}

} // namespace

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
    std::string head = path + ": " + Quoted(world.name) + ", " +
                       GroupedCount(world.boards.size(), "board", "boards");
    if (const std::string warning = BoardCountWarning(world); !warning.empty()) {
        head += " (" + warning.substr(warning.find("more than")) + ")";
    }
    if (world.trailingBytes > 0) {
        head += ", " + GroupedCount(world.trailingBytes, "byte", "bytes") + " after the last board";
    }
    lines.push_back({std::move(head), -1, -1});
    const auto limit = static_cast<long long>(kMaxBoardBytes);
    for (const WorldBoard& board : world.boards) {
        if (!board.unreadable.empty()) {
            // Its bytes stay in the file as they are; nothing on it can be chosen.
            lines.push_back({"board " + std::to_string(board.number) + ": unreadable (" +
                                 GroupedNumber(board.length) +
                                 " bytes, kept as they are): " + board.unreadable,
                             board.number, -1});
            continue;
        }
        std::string text = "board " + std::to_string(board.number) + " " + Quoted(board.title) +
                           ": " + GroupedNumber(board.length) + " of " + GroupedNumber(limit) +
                           " bytes";
        if (board.length > limit) {
            text += " (" + GroupedNumber(board.length - limit) + " over the game's limit)";
        }
        text += ", " + GroupedCount(board.stats.size(), "stat", "stats");
        if (board.stats.size() > static_cast<size_t>(kGameMaxStats)) {
            text += " (the game holds at most " + std::to_string(kGameMaxStats) + ")";
        }
        if (board.bytesAfterStats > 0) {
            text +=
                ", " + GroupedCount(board.bytesAfterStats, "byte", "bytes") + " after the stats";
        }
        if (board.tilesCut) {
            text += ", its last run of tiles passes tile 1,500 (the game stops there)";
        }
        lines.push_back({std::move(text), board.number, -1});
        for (const WorldStat& stat : board.stats) {
            const std::string_view code = StatCode(loaded.bytes, board, stat);
            const std::string_view name = ProgramName(code);
            const size_t playLines = PlayLineCount(code);
            // Every named object, and every other stat whose code plays music.
            if (stat.index == 0 || (name.empty() && playLines == 0)) {
                continue;
            }
            // The whole "@" line: three objects called "@An Object" would
            // otherwise all read "@An".
            std::string object =
                name.empty() ? "  (no name)  " + StatText(stat)
                             : "  @" + std::string(ProgramNameLine(code)) + "  " + StatText(stat);
            if (stat.element != kElementObject) {
                object += stat.element == kElementScroll
                              ? ", a scroll"
                              : ", element " + std::to_string(stat.element);
            }
            object += ", " + GroupedCount(code.size(), "byte", "bytes") + " of code, " +
                      GroupedCount(playLines, "#PLAY line", "#PLAY lines");
            const std::vector<int> sharing = StatsSharingCode(board, stat.index);
            if (!sharing.empty()) {
                object += ", code shared with " + StatListText(board, sharing);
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
    if (std::string refusal = NotAMusicObject(board, target, name); !refusal.empty()) {
        put.error = refusal;
        return put;
    }
    // The game never runs a stat of cycle 0, so no program, not even one
    // that sets its own cycle, would play there; the stat's cycle is not
    // ours to change.
    if (target.cycle < 1) {
        put.error = ObjectText(name, target) + " on board " + std::to_string(board.number) +
                    " has cycle " + std::to_string(target.cycle) +
                    ", so it never runs and cannot play a song";
        return put;
    }
    // Without music the object would keep only its name line.
    if (std::string none = NoMusicProblem(song, order); !none.empty()) {
        put.error = std::move(none);
        put.songRefused = true;
        return put;
    }
    put.warnings = MissingModuleWarnings(song, order);
    const int cycle = cycleOption.value_or(target.cycle);
    GameReadyOptions options;
    options.objectCycle = cycle;
    options.startCycle = target.cycle;
    options.statNumber = target.index;
    // The program starts with the object's name line: labels on the text's
    // first line are found after it, and "#restart" runs it again. A song
    // taken with its name line (--all-lines) has it as its first line: the
    // object's own stands in its place, or the song's where the object has
    // none.
    std::vector<std::string> songLines = SplitLines(FormatExport(song, order));
    std::string nameLine = oldCode.starts_with('@') ? std::string(ProgramNameLine(oldCode)) : "";
    bool named = oldCode.starts_with('@');
    if (!songLines.empty() && songLines.front().starts_with('@')) {
        if (!named) {
            nameLine = songLines.front().substr(1);
            named = true;
        }
        songLines.erase(songLines.begin());
    }
    options.hasNameLine = named;
    options.nameLine = nameLine;
    const GameReadyText text = MakeGameReady(songLines, options);
    if (!text.error.empty()) {
        put.error = "export " + text.error;
        put.songRefused = true;
        return put;
    }
    // The whole name line stays: what follows the name titles the object's windows.
    std::string program = named ? "@" + nameLine + "\r" : "";
    for (const std::string& line : text.lines) {
        program += line;
        program += '\r'; // the game's line end
    }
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
    put.summary = "board " + std::to_string(board.number) + ", " +
                  (name.empty() ? std::string("the object without a name") : "@" + name) + " (" +
                  StatText(target) + "): " + GroupedCount(lines, "line", "lines") + ", " +
                  GroupedCount(program.size(), "byte", "bytes") + " of code at cycle " +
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
    const WorldStat& source = board.stats[static_cast<size_t>(stat)];
    const std::string_view code = StatCode(loaded.bytes, board, source);
    take.objectText =
        ObjectText(ProgramName(code), source) + " on board " + std::to_string(board.number);

    auto song = std::make_unique<Song>(Song::NoModules{});
    auto* module = new ModuleBucket(1);
    song->modules.Append(module);
    const std::vector<std::string_view> lines = ProgramLines(code);
    // The first line names the object; --into-world writes it again. With
    // every line it stays first: labels are found after a line end, so the
    // program's second line must stay second for the song to run as the
    // object does.
    const size_t first = code.starts_with('@') && !allLines ? 1 : 0;
    for (size_t i = first; i < lines.size(); ++i) {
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
    take.document = SongDocument(std::move(song), {1});
    return take;
}
