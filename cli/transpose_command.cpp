#include "cli/transpose_command.h"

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
    std::vector<std::string> names;
    std::optional<int32_t> module;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--module") {
            if (module || i + 1 == args.size()) {
                return UsageError(kUsage, err);
            }
            const std::optional<int> n = WholeNumberIn(args[++i], 0, 999999);
            if (!n) {
                return UsageError("--module takes a module number", err);
            }
            module = *n;
        } else if (names.empty() || !IsOption(args[i])) {
            names.push_back(args[i]); // the first may be "-5"
        } else {
            return UsageError("unknown option " + args[i], err);
        }
    }
    if (names.size() != 3) {
        return UsageError(kUsage, err);
    }
    const std::optional<int> semitones = Semitones(names[0]);
    if (!semitones) {
        return UsageError(
            "--transpose takes a whole number of semitones from -71 to 71, not " + names[0], err);
    }
    const std::string& songPath = names[1];
    const std::string& outPath = names[2];
    if (RefuseOutputOverInput(songPath, outPath, err)) {
        return 1;
    }
    std::string error;
    std::optional<SongDocument> song = LoadSongFile(songPath, error);
    if (!song) {
        err << "Orlano: " << error << '\n';
        return 1;
    }
    const LinesTransposed moved = TransposeSong(*song->song, *semitones, module);
    if (!moved.error.empty()) {
        err << "Orlano: " << songPath << ": nothing transposed: " << moved.error << '\n';
        return 1;
    }
    std::string warning;
    if (auto problem = WriteSongFile(*song, outPath, warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    out << songPath << ": " << moved.changed << (moved.changed == 1 ? " line" : " lines")
        << " transposed by " << (*semitones > 0 ? "+" : "") << *semitones
        << (*semitones == 1 || *semitones == -1 ? " semitone" : " semitones") << ", written to "
        << outPath << '\n';
    return 0;
}
