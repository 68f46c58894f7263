/*
 * Describes a MIDI file, turns one into a song file, and turns a song file into MIDI. Each command
 * checks its arguments completely, then loads its input, converts it and, for the two conversions,
 * writes the result; the first step that fails ends the command. Bad arguments give the status of
 * UsageError, later failures give 1, and success prints a summary to out and gives 0. The two
 * commands that read MIDI share one size-checked reader, and the numeric options share one
 * range-checked parser.
 */
#include "cli/midi_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/midi_songs.h"
#include "fileio/file_io.h"
#include "song/song_file.h"

#include <filesystem>
#include <optional>

namespace {

// Reads a MIDI file whole, refusing one too big to be a MIDI file before
// reading it.
bool ReadMidiBytes(const std::string& path, std::string& bytes, std::ostream& err) {
    // Taking an error_code keeps file_size from throwing. When the size cannot be read, the value
    // returned is the largest uintmax_t, so the limit is tested only on success; otherwise the
    // read below gets to report the real problem.
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > kMaxMidiFileBytes) {
        // Shifting by 20 turns bytes into MiB: 1048576 >> 20 is 1.
        err << "Orlano: " << path << ": " << size << " bytes, more than the "
            << (kMaxMidiFileBytes >> 20) << " MiB a MIDI file is read up to\n";
        return false;
    }
    if (auto problem = ReadWholeFile(path, bytes)) {
        err << "Orlano: " << *problem << '\n';
        return false;
    }
    return true;
}

// Gives the value after args[i] as a whole number, moving i past it, or nullopt.
std::optional<int> NumberAfter(const std::vector<std::string>& args, size_t& i, int low, int high) {
    if (i + 1 >= args.size()) {
        return std::nullopt;
    }
    // i moves even when the number is refused, but the callers return at once then. For "--track
    // 3" it ends on "3", and the loop's own ++i goes on to the next argument.
    return WholeNumberIn(args[++i], low, high);
}

} // namespace

int RunMidiInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A word that looks like an option is refused here, so it is not taken for a file name.
    if (args.size() != 1 || IsOption(args[0])) {
        return UsageError("--midi-info takes a MIDI file", err);
    }
    std::string bytes;
    if (!ReadMidiBytes(args[0], bytes, err)) {
        return 1;
    }
    std::string error;
    std::optional<MidiInfo> info = DescribeMidi(bytes, error);
    if (!info) {
        err << "Orlano: " << args[0] << ": " << error << '\n';
        return 1;
    }
    out << FormatMidiInfo(*info, args[0]);
    return 0;
}

int RunImportMidiCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    MidiImportOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--track") {
            const std::optional<int> n = NumberAfter(args, i, 1, 65535);
            if (!n) {
                return UsageError("--track takes a track number from 1 to 65535", err);
            }
            options.track = *n;
        } else if (arg == "--channel") {
            const std::optional<int> n = NumberAfter(args, i, 1, 16);
            if (!n) {
                return UsageError("--channel takes a channel from 1 to 16", err);
            }
            options.channel = *n;
        } else if (arg == "--voice") {
            // A missing value becomes empty text, which is neither high nor low, so it gets the
            // same usage error.
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            if (value != "high" && value != "low") {
                return UsageError("--voice takes high or low", err);
            }
            options.voice =
                value == "high" ? MidiImportOptions::Voice::kHigh : MidiImportOptions::Voice::kLow;
        } else if (arg == "--quarter") {
            const std::optional<int> n = NumberAfter(args, i, 1, 255);
            if (!n) {
                return UsageError("--quarter takes a number of ticks from 1 to 255", err);
            }
            options.quarterTicks = *n;
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--drums") {
            options.drums = true;
        } else if (arg == "--bars") {
            const std::optional<int> n = NumberAfter(args, i, 1, 1000);
            if (!n) {
                return UsageError("--bars takes a number of bars from 1 to 1000", err);
            }
            options.bars = *n;
        } else if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --import-midi", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError("--import-midi takes a MIDI file and a song file", err);
    }
    // Tested after the loop, so the clash is found in whichever order the two options came.
    if (options.quarterTicks && options.realTime) {
        return UsageError("--quarter and --real-time for --import-midi exclude each other", err);
    }
    const std::string& midiPath = paths[0];
    const std::string& songPath = paths[1];
    // Comes before the input is read and the output written, so a refused pair of paths leaves
    // both files alone.
    if (RefuseOutputOverInput(midiPath, songPath, err)) {
        return 1;
    }
    std::string bytes;
    if (!ReadMidiBytes(midiPath, bytes, err)) {
        return 1;
    }
    std::string error;
    std::optional<MidiImport> imported = ImportMidi(bytes, options, error);
    if (!imported) {
        err << "Orlano: " << midiPath << ": " << error << '\n';
        return 1;
    }
    std::string warning;
    if (auto problem = WriteSongFile(imported->document, songPath, warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    // The song file is written by now: a warning may be printed, but the status stays 0.
    PrintWarning(warning, err);
    out << midiPath << ": " << imported->summaryText;
    return 0;
}

int RunExportMidiCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    MidiExportOptions options;
    // Remembers that --cycle was given, since the number in options.game.objectCycle alone does
    // not tell whether the user set it.
    bool cycleGiven = false;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--as-game") {
            options.asGame = true;
        } else if (arg == "--cycle") {
            const std::optional<int> n = NumberAfter(args, i, 1, 255);
            if (!n) {
                return UsageError("--cycle for --export-midi takes a whole number from 1 to 255",
                                  err);
            }
            options.game.objectCycle = *n;
            cycleGiven = true;
        } else if (IsOption(arg)) {
            return UsageError("unknown option " + arg + " for --export-midi", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError("--export-midi takes a song file and a MIDI file", err);
    }
    // Waiting until all arguments are read lets --cycle come before --as-game: "--cycle 3
    // --as-game" passes, while "--cycle 3" alone is refused.
    if (cycleGiven && !options.asGame) {
        return UsageError("--cycle for --export-midi goes with --as-game", err);
    }
    const std::string& songPath = paths[0];
    const std::string& midiPath = paths[1];
    std::optional<BatchSong> song = LoadSongToWrite(songPath, midiPath, err);
    if (!song) {
        return 1;
    }
    std::string error;
    std::optional<MidiExport> exported =
        ExportMidi(*song->document.song, song->document.order, options, error);
    // A failed conversion returns here, before WriteFileAtomically is called for midiPath.
    if (!exported) {
        err << "Orlano: " << songPath << ": " << error << '\n';
        return 1;
    }
    std::string warning;
    if (auto problem = WriteFileAtomically(midiPath, exported->bytes, &warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    out << midiPath << ": " << exported->summaryText;
    return 0;
}
