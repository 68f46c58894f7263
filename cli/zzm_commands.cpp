/*
 * Converts a ZZM collection into a song file and back. Both commands take exactly two names, input
 * then output, and run the same steps: read the input, convert it in memory, write the output,
 * then print the notes and a count. Because writing follows a successful conversion, input that is
 * refused leaves an existing output file alone.
 */
#include "cli/zzm_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/zzm_songs.h"
#include "fileio/file_io.h"
#include "song/song_file.h"

int RunImportZzmCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    int status = 0;
    const std::optional<std::vector<std::string>> names =
        NamesOnly(args, "--import-zzm", status, err);
    if (!names) {
        return status;
    }
    if (names->size() != 2) {
        return UsageError("--import-zzm takes a ZZM file and a song file", err);
    }
    const std::string& zzmPath = (*names)[0];
    const std::string& songPath = (*names)[1];
    // Checked before reading, as the import would otherwise replace its own source.
    if (RefuseOutputOverInput(zzmPath, songPath, err)) {
        return 1;
    }
    std::string bytes;
    if (auto problem = ReadWholeFile(zzmPath, bytes)) {
        PrintError(*problem, err);
        return 1;
    }
    std::string error;
    std::optional<ZzmImport> imported = ImportZzm(bytes, error);
    if (!imported) {
        PrintError(zzmPath + ": " + error, err);
        return 1;
    }
    const SongDocument& document = imported->document;
    std::string warning;
    if (auto problem = WriteSongFile(document, songPath, warning)) {
        PrintError(*problem, err);
        return 1;
    }
    PrintWarning(warning, err);
    // Notes wait until the file is written, so that a failed write leaves `out` empty.
    for (const std::string& note : imported->notes) {
        out << Shown(zzmPath) << ": " << note << '\n';
    }
    out << Shown(zzmPath) << ": " << document.order.size() << " songs written to "
        << Shown(songPath) << '\n';
    return 0;
}

int RunExportZzmCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    int status = 0;
    const std::optional<std::vector<std::string>> names =
        NamesOnly(args, "--export-zzm", status, err);
    if (!names) {
        return status;
    }
    if (names->size() != 2) {
        return UsageError("--export-zzm takes a song file and a ZZM file", err);
    }
    const std::string& songPath = (*names)[0];
    const std::string& zzmPath = (*names)[1];
    std::optional<BatchSong> song = LoadSongToWrite(songPath, zzmPath, err);
    // `err` was handed to the loader, so nothing more is printed here.
    if (!song) {
        return 1;
    }
    std::string error;
    std::optional<ZzmExport> exported =
        ExportZzm(*song->document.song, song->document.order, error);
    if (!exported) {
        PrintError(songPath + ": " + error, err);
        return 1;
    }
    std::string warning;
    if (auto problem = WriteFileAtomically(zzmPath, exported->bytes, &warning)) {
        PrintError(*problem, err);
        return 1;
    }
    PrintWarning(warning, err);
    for (const std::string& note : exported->notes) {
        out << Shown(songPath) << ": " << note << '\n';
    }
    // Counts order entries, not modules: the order 2 1 3 gives 3 songs even if the file holds just
    // two modules.
    out << Shown(songPath) << ": " << song->document.order.size() << " songs written to "
        << Shown(zzmPath) << '\n';
    return 0;
}
