/*
 * Lists a ZZT world's boards and objects, puts a song into an object's program, or takes an
 * object's music out into a song file. The two transfer commands share one path: ParseArguments
 * sorts words from options, FindBoard and FindObject turn the words into a board index and a stat
 * number, and the conversion works on those. Helpers that fail either print the message themselves
 * or hand back a `problem` that the caller passes to Fail with the file's name. Writing comes
 * after all the checks, and the result is reported on `out` after that.
 */
#include "cli/world_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/world_songs.h"
#include "fileio/file_io.h"
#include "fileio/file_update.h"
#include "song/song_file.h"
#include "world/world_file.h"

#include <memory>
#include <optional>

namespace {

// Gives the exit status as well as the message, so that a caller can end with "return Fail(...)".
// For problems that do not name their file yet.
int Fail(const std::string& file, const std::string& problem, std::ostream& err) {
    PrintError(file + ": " + problem, err);
    return 1;
}

// Prints the problem as LoadWorldFile worded it, without adding the path. `loaded` is left as it
// was on failure.
bool LoadWorld(const std::string& path, std::ostream& err, LoadedWorld& loaded) {
    std::string problem;
    std::optional<LoadedWorld> read = LoadWorldFile(path, problem);
    if (!read) {
        PrintError(problem, err);
        return false;
    }
    loaded = std::move(*read);
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The options and words of --into-world and --from-world.
struct Arguments {
    // Positional arguments in the order given. Their meaning depends on the command: the song file
    // is word 0 for --into-world and word 3 for --from-world.
    std::vector<std::string> words;
    std::optional<int> cycle;
    // Empty when --stat was not given; FindObject then has to settle on a stat by name alone.
    std::optional<int> stat;
    bool unshare = false;
    bool allLines = false;
};

// Reads the arguments; the flags a command does not take are usage errors.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args,
                                        const std::string& command, bool intoWorld,
                                        std::ostream& err) {
    // An empty result means that the message is already printed, and the caller just returns 2. An
    // option given twice is no error: the later value replaces the earlier one.
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (EndOfOptions(args, i, parsed.words)) {
            break;
        }
        // `intoWorld` decides which options exist. One that belongs to the other command falls
        // through to IsOption below and is refused as unknown.
        if (intoWorld && arg == "--cycle") {
            // ++i takes the next word as the value whatever it looks like, so "--cycle --unshare"
            // is an error about --cycle. With no word left, the empty value leads to the same
            // message.
            parsed.cycle = hasValue ? WholeNumberIn(args[++i], 1, 32767) : std::nullopt;
            if (!parsed.cycle) {
                UsageError("--cycle takes a whole number from 1 to 32767", err);
                return std::nullopt;
            }
        } else if (arg == "--stat") {
            parsed.stat = hasValue ? WholeNumberIn(args[++i], 1, 32767) : std::nullopt;
            if (!parsed.stat) {
                UsageError("--stat takes a stat number from 1 to 32767, as --world lists them",
                           err);
                return std::nullopt;
            }
        } else if (intoWorld && arg == "--unshare") {
            parsed.unshare = true;
        } else if (!intoWorld && arg == "--all-lines") {
            parsed.allLines = true;
        } else if (IsOption(arg)) {
            UnknownOption(arg, command, err);
            return std::nullopt;
        } else {
            // An empty argument also lands here, since IsOption needs at least two characters.
            // That is how an empty OBJECT reaches FindObject.
            parsed.words.push_back(arg);
        }
    }
    return parsed;
}

// The board BOARD names, or a message.
std::optional<size_t> FindBoard(const World& world, const std::string& text, std::string& problem) {
    // With 3 boards `last` is 2, so "2" is found and "3" is refused. In a world without boards it
    // is -1 and no number fits.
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
    // "@Name" and "Name" mean the same object. A lone "@" becomes empty and so needs --stat, like
    // an empty OBJECT.
    if (!name.empty() && name[0] == '@') {
        name.erase(0, 1);
    }
    const std::string where = "board " + std::to_string(board.number);
    // Comes before any use of board.stats, so an unreadable board is reported as such and not as
    // lacking the object.
    if (!board.unreadable.empty()) {
        problem = where + " is unreadable: " + board.unreadable;
        return std::nullopt;
    }
    if (name.empty()) {
        // An object without a name (or any stat) is chosen by its number.
        if (!chosen) {
            problem = "an empty OBJECT chooses a stat by its number: add --stat N (--world lists "
                      "them)";
            return std::nullopt;
        }
        // ParseArguments lets no number below 1 through, so the cast cannot wrap and stat 0 cannot
        // be chosen. A board with 5 stats accepts 1 to 4.
        if (static_cast<size_t>(*chosen) >= board.stats.size()) {
            problem = where + " has no stat " + std::to_string(*chosen) + " (its stats are 1 to " +
                      std::to_string(board.stats.size() - 1) + ")";
            return std::nullopt;
        }
        return *chosen;
    }
    const std::vector<int> named = StatsNamed(loaded.bytes, board, name);
    if (named.empty()) {
        problem = where + " has no object named @" + name;
        return std::nullopt;
    }
    // With both a name and a number, the two must agree: the number picks among the stats of that
    // name and never overrides it.
    if (chosen) {
        for (int s : named) {
            if (s == *chosen) {
                return s;
            }
        }
        problem = where + ": stat " + std::to_string(*chosen) + " is not named @" + name +
                  " (these are: " + StatListText(board, named) + ")";
        return std::nullopt;
    }
    // Several stats may share a name as long as they run the same program. If stats 3 and 5 both
    // have codeHolder 3, the name is unique and the answer is 3; if 5 holds its own code, the name
    // is ambiguous and --stat is needed.
    const int holder = board.stats[static_cast<size_t>(named.front())].codeHolder;
    for (int s : named) {
        if (board.stats[static_cast<size_t>(s)].codeHolder != holder) {
            problem = "the name @" + name + " is not unique on " + where + ": " +
                      StatListText(board, named) + "; --stat N picks one";
            return std::nullopt;
        }
    }
    for (int s : named) {
        if (s == holder) {
            return s;
        }
    }
    // Reached when the holder is not among the named stats. They all share its program, so the
    // first one serves.
    return named.front();
}

const char* const kUnshareHint = " (--unshare gives it its own code and leaves theirs as it is)";

} // namespace

int RunWorldListCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    int status = 0;
    // NamesOnly sets `status` just when it gives nullopt, after printing the message.
    const std::optional<std::vector<std::string>> names = NamesOnly(args, "--world", status, err);
    if (!names) {
        return status;
    }
    if (names->size() != 1) {
        return UsageError("--world takes one world file", err);
    }
    const std::string& worldPath = names->front();
    LoadedWorld loaded;
    if (!LoadWorld(worldPath, err, loaded)) {
        return 1;
    }
    for (const WorldListLine& line : WorldListing(worldPath, loaded)) {
        // The text comes from the world file and may hold control bytes; PrintableLine keeps each
        // entry on one line.
        out << PrintableLine(line.text) << '\n';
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
    // The song would otherwise be read from the very file that the update is about to replace.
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
        PrintError(*refused, err);
        return 1;
    }
    LoadedWorld loaded;
    if (!LoadWorld(worldPath, err, loaded)) {
        return 1;
    }
    // The world has been read twice, once by `update` and once by LoadWorld. Board and stat
    // positions come from the second reading, so they fit the bytes being replaced only if both
    // readings are equal.
    if (loaded.bytes != update.Bytes()) {
        return Fail(worldPath, "another program changed it while it was read", err);
    }
    if (const std::string warning = BoardCountWarning(loaded.world); !warning.empty()) {
        // Still only the object's own bytes change.
        err << "Orlano: warning: " << worldPath << ": " << warning << '\n';
    }
    std::string problem;
    const std::optional<size_t> boardIndex = FindBoard(loaded.world, parsed->words[2], problem);
    if (!boardIndex) {
        return Fail(worldPath, problem, err);
    }
    // A reference into `loaded`, which must stay unchanged until the song has been put in.
    const WorldBoard& board = loaded.world.boards[*boardIndex];
    const std::optional<int> stat =
        FindObject(loaded, board, parsed->words[3], parsed->stat, problem);
    if (!stat) {
        return Fail(worldPath, problem, err);
    }
    const WorldPut put = PutSongIntoWorld(
        *song->document.song, song->document.order, loaded, *boardIndex, *stat, parsed->cycle,
        parsed->unshare ? SharedCode::kGiveOwnCode : SharedCode::kRefuse);
    // Nothing has been written yet, so a refusal leaves the world as it was. songRefused tells
    // which of the two files the message names.
    if (!put.error.empty()) {
        std::string hint;
        if (put.hint == WorldPutHint::kUnshare) {
            hint = kUnshareHint;
        }
        return Fail(put.songRefused ? songPath : worldPath, put.error + hint, err);
    }
    // When the put changes nothing, the file is not rewritten, but the summary is still printed
    // and the status is 0.
    if (put.changed) {
        std::string warning;
        if (auto problemWriting = update.Commit(put.bytes, &warning)) {
            PrintError(*problemWriting, err);
            return 1;
        }
        PrintWarning(warning, err);
    }
    out << Shown(worldPath) << ": " << put.summary << '\n';
    if (!put.note.empty()) {
        out << "note: " << put.note << '\n';
    }
    for (const std::string& warning : put.warnings) {
        out << "warning: " << warning << '\n';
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
    // Checked before anything is read, because writing the song would replace the world.
    if (SameFile(songPath, worldPath)) {
        return Fail(songPath, "is the world file itself; the song needs a name of its own", err);
    }
    // The world is just read here, so no FileUpdate is needed as in RunIntoWorldCommand.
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
    if (auto problemWriting = WriteSongFile(take.document, songPath, warning)) {
        PrintError(*problemWriting, err);
        return 1;
    }
    PrintWarning(warning, err);
    out << Shown(songPath) << ": module 1 holds " << GroupedCount(take.stored, "line", "lines")
        << " of " << take.objectText;
    if (take.respaced > 0) {
        out << " (spacing made single in " << GroupedCount(take.respaced, "line", "lines") << ")";
    }
    out << '\n';
    // Lines that a song file cannot hold are listed one by one; the song is written without them
    // and the status stays 0.
    for (size_t line : take.unstorable) {
        out << Shown(worldPath) << ": line " << line << " of " << take.objectText
            << " left out: a word in it begins with \"~!\", which ends a line in a song file\n";
    }
    return 0;
}
