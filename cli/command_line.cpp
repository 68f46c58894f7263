/*
 * Turns the program's arguments into one batch command and its exit status. RunBatchCommand sets
 * up the escaping streams and the guard against failed allocations, then Dispatch compares the
 * first argument with the command names and passes the others on to the chosen command. A result
 * without a value means that no batch command was asked for and the window should start; any
 * number is the status to exit with. Wrong usage is answered here only for the command line as a
 * whole and for --export, and the other commands check their own arguments.
 */
#include "cli/command_line.h"

#include "cli/batch_song.h"
#include "cli/game_export_command.h"
#ifdef ORLANO_MIDI
#include "cli/midi_commands.h"
#endif
#include "cli/printable_stream.h"
#include "cli/sound_commands.h"
#include "cli/transpose_command.h"
#include "cli/usage_error.h"
#include "cli/world_commands.h"
#include "cli/zzm_commands.h"
#include "song/song_file.h"

#include <new>

namespace {

// Writes the song's text to outPath and gives the exit status: 0 when it was written, even with a
// warning, and 1 when the load or the write failed.
int ExportCommand(const std::string& songPath, const std::string& outPath, std::ostream& err) {
    std::optional<BatchSong> song = LoadSongToWrite(songPath, outPath, err);
    // LoadSongToWrite has already printed the reason, so nothing is added here.
    if (!song) {
        return 1;
    }
    std::string warning;
    // A returned string is an error and ends the command; the warning comes back separately and
    // leaves the status at 0.
    if (auto error = WriteExport(*song->document.song, song->document.order, song->modules, outPath,
                                 warning)) {
        PrintError(*error, err);
        return 1;
    }
    PrintWarning(warning, err);
    return 0;
}

} // namespace

// The MIDI commands are listed in every build; in one without MIDI support Dispatch answers them
// with the reason. A new command needs its entry here as well as its branch in Dispatch.
std::string UsageText() {
    return "Usage:\n"
           "  Orlano                       start the song editor\n"
           "  Orlano SONG.ORL              start the editor with SONG.ORL loaded\n"
           "  Orlano --export SONG OUT     write SONG's ZZT-OOP text to OUT (no window)\n"
           "  Orlano --render SONG OUT.wav [--as-game [--cycle N] [--speed S] [--passes P]]\n"
           "                               render SONG as ZZT plays it to a WAV file\n"
           "  Orlano --export-game SONG OUT [--cycle N] [--end]\n"
           "                               write SONG's text ready to paste into one object\n"
           "  Orlano --analyze SONG [--cycle N] [--speed S]\n"
           "                               print each module's length and the game's warnings\n"
           "  Orlano --plot SONG OUT.png|OUT.svg [--as-game [--cycle N]] [--width PIXELS]\n"
           "                [--from TICK --to TICK]\n"
           "                               draw SONG's notes, and with --as-game the game's\n"
           "                               drops, buffer and waits, to a picture (no window)\n"
           "  Orlano --world WORLD.ZZT     list a ZZT world's boards, named objects and music "
           "objects\n"
           "  Orlano --into-world SONG WORLD.ZZT BOARD OBJECT [--cycle N] [--unshare] [--stat N]\n"
           "                               make @OBJECT's program on BOARD the song\n"
           "  Orlano --from-world WORLD.ZZT BOARD OBJECT SONG.ORL [--all-lines] [--stat N]\n"
           "                               take @OBJECT's #PLAY lines into a song file\n"
           "  Orlano --import-zzm FILE.ZZM SONG.ORL\n"
           "                               make a song of a ZZM music file's songs\n"
           "  Orlano --export-zzm SONG OUT.ZZM\n"
           "                               write SONG's entries as the songs of a ZZM file\n"
           "  Orlano --midi-info FILE.MID  list a MIDI file's tracks, channels and notes\n"
           "  Orlano --import-midi FILE.MID SONG.ORL [--track N] [--channel C] [--voice high|low]\n"
           "         [--quarter T | --real-time] [--drums] [--bars B]\n"
           "                               make a song of a MIDI file's notes\n"
           "  Orlano --export-midi SONG OUT.MID [--as-game [--cycle N]]\n"
           "                               write SONG's music as a MIDI file\n"
           "  Orlano --transpose SEMITONES SONG OUT.ORL [--module N]\n"
           "                               move SONG's notes (every module, or module N) by\n"
           "                               SEMITONES (-12 an octave down) into OUT.ORL\n"
           "  Orlano --help                print this text\n"
           "  Orlano --version             print the version\n"
           "A file name that begins with - goes after --, as in: Orlano --export SONG -- "
           "-out.txt\n";
}

namespace {

// Exact comparisons pick the command, and the checks after them sort out what is left: an unknown
// option, a lone file name or too many arguments. No value is returned in just two cases, no
// arguments at all and a single one that is not an option.
std::optional<int> Dispatch(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) {
    if (args.empty()) {
        return std::nullopt;
    }
    const std::string& command = args[0];
    // The command's own name is left out. The check for empty arguments above has to come first,
    // since begin() + 1 is not valid on an empty vector.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        out << UsageText();
        return 0;
    }
    if (command == "--version") {
        // ORLANO_VERSION must be a string literal, because it is joined to its neighbours at
        // compile time.
        out << "Orlano " ORLANO_VERSION "\n";
        return 0;
    }
    if (command == "--export") {
        int status = 0;
        const std::optional<std::vector<std::string>> names =
            NamesOnly(rest, "--export", status, err);
        // Without names the command ends here with the status that NamesOnly has set.
        if (!names) {
            return status;
        }
        // Both names are required: one is too few and three are too many.
        if (names->size() != 2) {
            return UsageError("--export takes a song file and an output file", err);
        }
        return ExportCommand((*names)[0], (*names)[1], err);
    }
    if (command == "--render") {
        return RunRenderCommand(rest, out, err);
    }
    if (command == "--analyze") {
        return RunAnalyzeCommand(rest, out, err);
    }
    if (command == "--world") {
        return RunWorldListCommand(rest, out, err);
    }
    if (command == "--into-world") {
        return RunIntoWorldCommand(rest, out, err);
    }
    if (command == "--from-world") {
        return RunFromWorldCommand(rest, out, err);
    }
    if (command == "--import-zzm") {
        return RunImportZzmCommand(rest, out, err);
    }
    if (command == "--export-zzm") {
        return RunExportZzmCommand(rest, out, err);
    }
#ifdef ORLANO_MIDI
    if (command == "--midi-info") {
        return RunMidiInfoCommand(rest, out, err);
    }
    if (command == "--import-midi") {
        return RunImportMidiCommand(rest, out, err);
    }
    if (command == "--export-midi") {
        return RunExportMidiCommand(rest, out, err);
    }
#else
    // The names are still recognised in this build, so the user learns why the command cannot run
    // instead of being told that the option is unknown.
    if (command == "--midi-info" || command == "--import-midi" || command == "--export-midi") {
        err << "Orlano: " << command
            << ": MIDI files are not in this build (it was made without libsmf)\n";
        return 1;
    }
#endif
    if (command == "--transpose") {
        return RunTransposeCommand(rest, out, err);
    }
    if (command == "--export-game") {
        return RunExportGameCommand(rest, out, err);
    }
    // Has to stay below all the command names, which look like options themselves. It also comes
    // before the count of arguments, so a mistyped command followed by two files is reported as an
    // unknown option and not as too many arguments.
    if (IsOption(command)) {
        return UsageError("unknown option " + command, err);
    }
    if (args.size() == 1) {
        return std::nullopt; // a song file for the window to open
    }
    // Reached with two or more arguments of which the first is no option, such as two song files.
    return UsageError("too many arguments", err);
}

// The file a command works on, for a message about the whole command: its
// first argument that is not an option, or the command itself.
std::string FileOfCommand(const std::vector<std::string>& args) {
    // Starts at 1 to pass over the command: for --export A.ORL B.TXT the result is A.ORL.
    for (size_t i = 1; i < args.size(); ++i) {
        if (!IsOption(args[i])) {
            return args[i];
        }
    }
    // With no file named, as in --analyze alone, the command itself is the result. The test for
    // empty is needed because front() on an empty vector is undefined.
    return args.empty() ? std::string() : args.front();
}

} // namespace

std::optional<int> RunBatchCommand(const std::vector<std::string>& args, std::ostream& rawOut,
                                   std::ostream& rawErr) {
    // Everything printed passes through these: names and lines from files
    // reach the terminal with their control bytes escaped.
    PrintableStreamBuf outLines(rawOut);
    // The buffers are declared before the streams that use them, so they outlive them, and outside
    // the try block, so that err can still print in the handler.
    PrintableStreamBuf errLines(rawErr);
    std::ostream out(&outLines);
    std::ostream err(&errLines);
    // A failed allocation anywhere in a command ends that command alone, with
    // one line instead of the runtime's abort; whatever it was building is
    // gone by then, and its output file was never committed.
    try {
        return Dispatch(args, out, err);
    } catch (const std::bad_alloc&) {
        // Names the file because the exception itself does not say what was being worked on.
        PrintError(FileOfCommand(args) + ": not enough memory", err);
        return 1;
    }
}
