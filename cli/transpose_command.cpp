/*
 * Moves the notes of a song file by a number of semitones and writes the result to another file.
 * The arguments are checked first, then the song is loaded, changed in memory and written, and the
 * summary goes to `out` last, so a failed run prints nothing there. Usage errors return 2, file
 * and transposing errors 1.
 */
#include "cli/transpose_command.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/transpose_song.h"
#include "song/song_file.h"

#include <optional>

namespace {

// A shift of up to five octaves either way ("+3", "-12", "7"): the game's
// six octaves leave no wider shift that could succeed.
std::optional<int> Semitones(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const bool negative = text[0] == '-';
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // The sign is cut off first because WholeNumberIn takes digits alone: "-12" gives 12 and then
    // -12, while "-" and "+-3" give nullopt. 71 is one short of six octaves of 12 semitones.
    const std::optional<int> value = WholeNumberIn(text.substr(digits), 0, 71);
    if (!value) {
        return std::nullopt;
    }
    return negative ? -*value : *value;
}

} // namespace

int RunTransposeCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    constexpr const char* kUsage = "--transpose takes a number of semitones, a song file and an "
                                   "output file, and --module N";
    if (args.empty()) {
        return UsageError(kUsage, err);
    }
    // The number comes first, and may begin with '-'.
    const std::optional<int> semitones = Semitones(args[0]);
    if (!semitones) {
        return UsageError("--transpose takes a whole number of semitones from -71 to 71 first, "
                          "not " +
                              Shown(args[0]),
                          err);
    }
    std::vector<std::string> paths;
    std::optional<int32_t> module;
    // Starts at 1 because args[0] is the shift, already read; "-3" would otherwise be refused here
    // as an unknown option.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (EndOfOptions(args, i, paths)) {
            break;
        }
        if (arg == "--module") {
            const std::optional<int> n =
                i + 1 < args.size() ? WholeNumberIn(args[++i], 0, 999999) : std::nullopt;
            // A missing or malformed number and a second --module are refused alike. Whether the
            // song has that module is not checked here.
            if (!n || module) {
                return UsageError("--module for --transpose takes one module number", err);
            }
            module = *n;
        } else if (IsOption(arg)) {
            return UnknownOption(arg, "--transpose", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError(kUsage, err);
    }
    const std::string& songPath = paths[0];
    const std::string& outPath = paths[1];
    std::optional<BatchSong> song = LoadSongToWrite(songPath, outPath, err);
    if (!song) {
        return 1;
    }
    // Changes the loaded document itself, the one WriteSongFile saves below. Without --module,
    // `module` is empty.
    const LinesTransposed moved = TransposeSong(*song->document.song, *semitones, module);
    if (!moved.error.empty()) {
        PrintError(songPath + ": nothing transposed: " + moved.error, err);
        return 1;
    }
    std::string warning;
    if (auto problem = WriteSongFile(song->document, outPath, warning)) {
        PrintError(*problem, err);
        return 1;
    }
    PrintWarning(warning, err);
    // A negative number brings its own sign, so just the plus is added: 3 prints "+3 semitones",
    // -1 prints "-1 semitone".
    out << Shown(songPath) << ": " << moved.changed << (moved.changed == 1 ? " line" : " lines")
        << " transposed by " << (*semitones > 0 ? "+" : "") << *semitones
        << (*semitones == 1 || *semitones == -1 ? " semitone" : " semitones") << ", written to "
        << Shown(outPath) << '\n';
    return 0;
}
