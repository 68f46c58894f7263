#include "convert/world_songs.h"

#include "convert/game_ready_text.h"
#include "fileio/file_io.h"
#include "song/song_file.h"
#include "sound/play_text.h"

#include <memory>

namespace {

// The game's editor keeps no more lines of one program.
constexpr size_t kEditorMaxLines = 1024;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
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
    if (world.boards.size() > static_cast<size_t>(kGameMaxBoards)) {
        head += " (the game holds at most " + std::to_string(kGameMaxBoards) + ")";
    }
    if (world.trailingBytes > 0) {
        head += ", " + GroupedCount(world.trailingBytes, "byte", "bytes") + " after the last board";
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
        text += ", " + GroupedCount(board.stats.size(), "stat", "stats");
        if (board.stats.size() > static_cast<size_t>(kGameMaxStats)) {
            text += " (the game holds at most " + std::to_string(kGameMaxStats) + ")";
        }
        if (board.bytesAfterStats > 0) {
            text +=
                ", " + GroupedCount(board.bytesAfterStats, "byte", "bytes") + " after the stats";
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
            object += ", " + GroupedCount(code.size(), "byte", "bytes") + " of code, " +
                      GroupedCount(PlayLineCount(code), "#PLAY line", "#PLAY lines");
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
    // The game never runs a stat of cycle 0, so no program, not even one
    // that sets its own cycle, would play there; the stat's cycle is not
    // ours to change.
    if (target.cycle < 1) {
        put.error = "@" + name + " on board " + std::to_string(board.number) + " has cycle " +
                    std::to_string(target.cycle) + ", so it never runs and cannot play a song";
        return put;
    }
    const int cycle = cycleOption.value_or(target.cycle);
    GameReadyOptions options;
    options.objectCycle = cycle;
    options.startCycle = target.cycle;
    const GameReadyText text = SongGameReadyText(song, order, options);
    if (!text.error.empty()) {
        put.error = "export " + text.error;
        put.songRefused = true;
        return put;
    }
    // The whole name line stays: what follows the name titles the object's windows.
    const std::string program = NamedProgram(ProgramNameLine(oldCode), FormatGameReady(text));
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
                  "): " + GroupedCount(lines, "line", "lines") + ", " +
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
    take.document = SongDocument(std::move(song), {1});
    return take;
}
