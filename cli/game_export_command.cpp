/*
 * Turns a song file into game-ready text, writes it to a second file and reports the result. The
 * arguments are read in full first, so a usage error comes before any file is loaded. After that
 * each step runs only if the one before it succeeded: load, convert, write, report. A failure in
 * one of the first three gives status 1.
 */
#include "cli/game_export_command.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/game_ready_text.h"
#include "fileio/file_io.h"
#include "sound/line_report.h"
#include "sound/music.h"

#include <cstdio>
#include <optional>

int RunExportGameCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    GameReadyOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (EndOfOptions(args, i, paths)) {
            break;
        }
        if (arg == "--end") {
            options.end = true;
        } else if (arg == "--cycle") {
            // A --cycle with nothing after it gets an empty value, which fails the digit test
            // below and ends in the same usage error as a bad number.
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            // Three digits at most keep std::stoi within int, so it cannot throw. Signs and spaces
            // are refused too: "007" passes as 7, "256" fails the range test, and "0255" is
            // already too long.
            const bool digits = !value.empty() && value.size() <= 3 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(value) < 1 || std::stoi(value) > 255) {
                return UsageError("--cycle for --export-game takes a whole number from 1 to 255",
                                  err);
            }
            options.objectCycle = std::stoi(value);
        } else if (IsOption(arg)) {
            return UnknownOption(arg, "--export-game", err);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return UsageError("--export-game takes a song file and an output file", err);
    }
    const std::string& songPath = paths[0];
    const std::string& outPath = paths[1];

    // The song is read as the editor's Load reads it, and exported as Export writes it.
    std::optional<BatchSong> song = LoadSongToWrite(songPath, outPath, err);
    if (!song) {
        return 1;
    }
    const GameReadyText text =
        SongGameReadyText(*song->document.song, song->document.order, options);
    // Checked before the write, so a refused export never reaches WriteFileAtomically.
    if (!text.error.empty()) {
        PrintError(songPath + ": export " + text.error, err);
        return 1;
    }
    std::string warning;
    if (auto failed = WriteFileAtomically(outPath, FormatGameReady(text), &warning)) {
        PrintError(*failed, err);
        return 1;
    }
    PrintWarning(warning, err);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", TicksToSeconds(text.gameTicks));
    out << Shown(outPath) << ": " << CountText(text.lines.size(), "line", "lines") << ", "
        << CountText(static_cast<uint64_t>(text.waits), "wait", "waits") << " added, "
        << CountText(static_cast<uint64_t>(text.splitLines), "line", "lines") << " split; "
        << seconds << " (" << CountText(text.gameTicks, "tick", "ticks")
        << ") as the game plays it, "
        << (text.sameAsWritten
                ? "nothing dropped, as written"
                : std::to_string(text.droppedLines) + " lines dropped, not as written")
        << '\n';
    if (text.loops) {
        std::snprintf(seconds, sizeof seconds, "%.2f s", TicksToSeconds(text.passTicks));
        out << "  the program loops: export line " << (text.loopFrom + 1)
            << " jumps back to export line " << (text.loopTo + 1) << "; one pass plays "
            << CountText(text.passTicks, "tick", "ticks") << " (" << seconds
            << "), seamless: every pass as written, checked over "
            << CountText(static_cast<uint64_t>(text.passesChecked), "pass", "passes")
            << " (from there the buffer at the jump repeats)\n";
    }
    // The file is already written here, so these warnings go to out with the report and leave the
    // status at 0.
    for (const std::string& missing :
         MissingModuleWarnings(*song->document.song, song->document.order)) {
        out << "  warning: " << missing << '\n';
    }
    for (const GameReadyWarning& warning : text.warnings) {
        out << "  warning: export line " << (warning.line + 1) << ": " << warning.text << '\n';
    }
    return 0;
}
