#include "cli/zzm_commands.h"

#include "cli/batch_song.h"
#include "cli/usage_error.h"
#include "convert/zzm_songs.h"
#include "fileio/file_io.h"
#include "song/song_file.h"

int RunImportZzmCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    if (args.size() != 2 || IsOption(args[0]) || IsOption(args[1])) {
        return UsageError("--import-zzm takes a ZZM file and a song file", err);
    }
    const std::string& zzmPath = args[0];
    const std::string& songPath = args[1];
    if (RefuseOutputOverInput(zzmPath, songPath, err)) {
        return 1;
    }
    std::string bytes;
    if (auto problem = ReadWholeFile(zzmPath, bytes)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    std::string error;
    std::optional<ZzmImport> imported = ImportZzm(bytes, error);
    if (!imported) {
        err << "Orlano: " << zzmPath << ": " << error << '\n';
        return 1;
    }
    const SongDocument& document = imported->document;
    std::string warning;
    if (auto problem = WriteSongFile(document, songPath, warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    for (const std::string& note : imported->notes) {
        out << zzmPath << ": " << note << '\n';
    }
    out << zzmPath << ": " << document.order.size() << " songs written to " << songPath << '\n';
    return 0;
}

int RunExportZzmCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    if (args.size() != 2 || IsOption(args[0]) || IsOption(args[1])) {
        return UsageError("--export-zzm takes a song file and a ZZM file", err);
    }
    const std::string& songPath = args[0];
    const std::string& zzmPath = args[1];
    if (RefuseOutputOverInput(songPath, zzmPath, err)) {
        return 1;
    }
    std::optional<BatchSong> song = LoadBatchSong(songPath, err);
    if (!song) {
        return 1;
    }
    std::string error;
    std::optional<ZzmExport> exported =
        ExportZzm(*song->document.song, song->document.order, error);
    if (!exported) {
        err << "Orlano: " << songPath << ": " << error << '\n';
        return 1;
    }
    std::string warning;
    if (auto problem = WriteFileAtomically(zzmPath, exported->bytes, &warning)) {
        err << "Orlano: " << *problem << '\n';
        return 1;
    }
    PrintWarning(warning, err);
    for (const std::string& note : exported->notes) {
        out << songPath << ": " << note << '\n';
    }
    out << songPath << ": " << song->document.order.size() << " songs written to " << zzmPath
        << '\n';
    return 0;
}
