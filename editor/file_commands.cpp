#include "editor/file_commands.h"

#include "convert/game_ready_text.h"
#include "convert/zzm_songs.h"
#include "editor/composer_dlg.h"
#include "editor/world_dlg.h"
#include "fileio/file_io.h"
#include "fileio/file_update.h"
#include "song/file_chooser.h"
#include "song/song_file.h"
#include "window/glyph_text.h"
#include "window/list_box.h"
#include "window/services.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

#include <sys/stat.h>

namespace {

FileRequest Request(std::string title, std::string description, std::string pattern,
                    bool forSaving) {
    FileRequest r;
    r.title = std::move(title);
    r.filterDescription = std::move(description);
    r.filterPattern = std::move(pattern);
    r.mustExist = !forSaving;
    r.forSaving = forSaving;
    return r;
}

} // namespace

std::string WithExtension(const std::string& path, std::string_view extension) {
    if (path.empty()) {
        return path;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

FileCommands::FileCommands(CComposerDlg& window, FileChooser& files)
    : window_(window), files_(files) {}

std::optional<std::string> FileCommands::WriteChosen(const FileRequest& request,
                                                     const std::string& bytes,
                                                     const std::string& what) {
    FileRequest proposed = request;
    proposed.proposedPath =
        WithExtension(window_.SongFile(), "." + DefaultExtension(request).toStdString());
    std::optional<std::string> path = files_.Choose(proposed);
    if (!path) {
        return std::nullopt;
    }
    std::string warning;
    if (std::optional<std::string> error = WriteFileAtomically(*path, bytes, &warning)) {
        window_.ReportFailure("The " + what + " was not written.", FileErrorText(*error, *path));
        return std::nullopt;
    }
    if (!warning.empty()) {
        window_.ReportWarning("The " + what + " was written.", warning);
    }
    return path;
}

void FileCommands::OnExportGame() {
    window_.StoreShownModule();
    const GameReadyText text = SongGameReadyText(*g_pSong, SongOrder(window_.SongList()));
    if (!text.error.empty()) {
        window_.MessageBox(
            QStringLiteral("The song cannot be made ready for the game: the export %1.")
                .arg(GlyphText(text.error)),
            {}, MessageBoxes::Kind::kError);
        return;
    }
    WriteChosen(Request("Orlano - Export for the game", "TextFile(*.TXT,*.*)", "*.TXT;*.*;", true),
                FormatGameReady(text), "game-ready text");
}

void FileCommands::OnExportZzm() {
    window_.StoreShownModule();
    std::string error;
    const std::optional<ZzmExport> zzm = ExportZzm(*g_pSong, SongOrder(window_.SongList()), error);
    if (!zzm) {
        window_.MessageBox(
            QStringLiteral("The song cannot be written as ZZM music: %1.").arg(GlyphText(error)),
            {}, MessageBoxes::Kind::kError);
        return;
    }
    if (WriteChosen(Request("Orlano - Export ZZM File", "ZzmFile(*.ZZM)", "*.ZZM", true),
                    zzm->bytes, "ZZM file") &&
        !zzm->notes.empty()) {
        QString notes;
        for (const std::string& note : zzm->notes) {
            notes += "\n" + GlyphText(note);
        }
        window_.MessageBox("The ZZM file was written. Please note:" + notes, {},
                           MessageBoxes::Kind::kWarning);
    }
}

void FileCommands::OnImportZzm() {
    FileRequest request = Request("Orlano - Import ZZM File", "ZzmFile(*.ZZM)", "*.ZZM", false);
    request.proposedPath = WithExtension(window_.SongFile(), ".ZZM");
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return;
    }
    std::string bytes;
    if (std::optional<std::string> error = ReadWholeFile(*path, bytes)) {
        window_.ReportFailure("The ZZM file was not imported.", FileErrorText(*error, *path));
        return;
    }
    std::string error;
    std::optional<ZzmImport> imported = ImportZzm(bytes, error);
    if (!imported) {
        window_.ReportFailure("The ZZM file was not imported.",
                              FileErrorText(*path + ": " + error, *path));
        return;
    }
    SongArrival arrival; // of no file: unsaved until a save
    arrival.origin = "imported from " + QFileInfo(QFile::decodeName(path->c_str())).fileName();
    if (!imported->notes.empty()) {
        arrival.notes = QStringLiteral("The ZZM file was imported. Please note:");
        for (const std::string& note : imported->notes) {
            arrival.notes += "\n" + GlyphText(note);
        }
    }
    window_.ReplaceSong(std::move(imported->document), arrival);
}

std::optional<FileCommands::WorldObject> FileCommands::ChooseWorldObject(const std::string& title,
                                                                         const QString& prompt) {
    FileRequest request = Request(title, "WorldFile(*.ZZT)", "*.ZZT", false);
    request.proposedPath =
        worldFile_.empty() ? WithExtension(window_.SongFile(), ".ZZT") : worldFile_;
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return std::nullopt;
    }
    worldFile_ = *path;
    // A pipe or a device would hold the window until a writer came; a world
    // is a regular file.
    struct stat info {};
    if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        window_.ReportFailure("The world cannot be used.",
                              QFile::decodeName(path->c_str()) +
                                  (S_ISDIR(info.st_mode)
                                       ? QStringLiteral(" is a folder, not a world file.")
                                       : QStringLiteral(" is not a regular file (a pipe or a "
                                                        "device), so it is no world file.")));
        return std::nullopt;
    }
    std::string error;
    std::optional<LoadedWorld> loaded = LoadWorldFile(*path, error);
    if (!loaded) {
        window_.ReportFailure("The world cannot be used.", FileErrorText(error, *path));
        return std::nullopt;
    }
    std::vector<WorldListLine> listing = WorldListing(*path, *loaded);
    // The world's own line begins with the path, which is not in code page 437.
    const QString heading = prompt + "\n" + QFile::decodeName(path->c_str()) +
                            GlyphText(std::string_view(listing.front().text).substr(path->size()));
    CWorldDlg dialog(window_.GetResources(), window_.Messages(), QString::fromStdString(title),
                     heading, std::move(listing), &window_);
    if (dialog.DoModal() != kCommandOk || dialog.Chosen() == nullptr) {
        return std::nullopt;
    }
    WorldObject chosen;
    chosen.path = *path;
    chosen.loaded = std::move(*loaded);
    chosen.board = static_cast<size_t>(dialog.Chosen()->board);
    chosen.stat = dialog.Chosen()->stat;
    return chosen;
}

void FileCommands::OnPutIntoWorld() {
    window_.StoreShownModule();
    const std::optional<WorldObject> object =
        ChooseWorldObject("Orlano - Put into a World", QStringLiteral("Put the song into:"));
    if (!object) {
        return;
    }
    const std::string& path = object->path;
    // The dialog may have stayed open for long: what is written must be made
    // from the bytes the file holds now, and those are the bytes it listed.
    // Held from this read to the write (FileUpdate), so that another program's
    // change meanwhile is refused rather than written over.
    FileUpdate update;
    if (std::optional<std::string> error = update.Read(path, {kMaxWorldFileBytes, "ZZT world"})) {
        window_.ReportFailure("The world was not changed.", FileErrorText(*error, path));
        return;
    }
    if (update.Bytes() != object->loaded.bytes) {
        window_.ReportFailure("The world was not changed.",
                              QFile::decodeName(path.c_str()) +
                                  QStringLiteral(": the file changed while its objects were shown; "
                                                 "choose the object again."));
        return;
    }
    const WorldPut put =
        PutSongIntoWorld(*g_pSong, SongOrder(window_.SongList()), object->loaded, object->board,
                         object->stat, std::nullopt, SharedCode::kRefuse);
    if (!put.error.empty()) {
        if (put.songRefused) {
            // The game-ready text's refusals name an export line; the others the song.
            window_.MessageBox(
                put.error.starts_with("export ")
                    ? QStringLiteral("The song cannot be made ready for the game: the %1.")
                          .arg(GlyphText(put.error))
                    : QStringLiteral("The world was not changed: %1.").arg(GlyphText(put.error)),
                {}, MessageBoxes::Kind::kError);
            return;
        }
        QString hint;
        if (put.hint == WorldPutHint::kUnshare) {
            hint = QStringLiteral("\n\nOn the command line, --into-world with --unshare gives "
                                  "it its own code and leaves theirs as it is.");
        }
        window_.ReportFailure("The world was not changed.",
                              FileErrorText(path + ": " + put.error, path) + hint);
        return;
    }
    std::string warning;
    if (put.changed) {
        if (std::optional<std::string> error = update.Commit(put.bytes, &warning)) {
            window_.ReportFailure("The world was not changed.", FileErrorText(*error, path));
            return;
        }
    }
    QString text = QStringLiteral("The song was put into the world.\n\n") +
                   QFile::decodeName(path.c_str()) + ": " + GlyphText(put.summary);
    if (!put.note.empty()) {
        text += "\n\nPlease note: " + GlyphText(put.note) + ".";
    }
    for (const std::string& warning : put.warnings) {
        text += "\n\nPlease note: " + GlyphText(warning) + ".";
    }
    window_.MessageBox(text);
    if (!warning.empty()) {
        window_.ReportWarning("The world was written.", warning);
    }
}

void FileCommands::OnTakeFromWorld() {
    const std::optional<WorldObject> object =
        ChooseWorldObject("Orlano - Take from a World", QStringLiteral("Take the #PLAY lines of:"));
    if (!object) {
        return;
    }
    WorldTake take = TakeSongFromWorld(object->loaded, object->board, object->stat, false);
    if (!take.error.empty()) {
        window_.ReportFailure("Nothing was taken from the world.",
                              FileErrorText(object->path + ": " + take.error, object->path));
        return;
    }
    QString notes;
    if (take.respaced > 0) {
        notes += QStringLiteral("\nSpacing was made single in %1 of the lines, as a song file "
                                "keeps them.")
                     .arg(take.respaced);
    }
    for (size_t line : take.unstorable) {
        notes += QStringLiteral("\nLine %1 of %2 was left out: a word in it begins with \"~!\", "
                                "which ends a line in a song file.")
                     .arg(line)
                     .arg(GlyphText(take.objectText));
    }
    SongArrival arrival; // of no file: unsaved until a save
    arrival.origin = "taken from " + GlyphText(take.objectText) + " of " +
                     QFileInfo(QFile::decodeName(object->path.c_str())).fileName();
    if (!notes.isEmpty()) {
        arrival.notes = "The music was taken from the world. Please note:" + notes;
    }
    window_.ReplaceSong(std::move(take.document), arrival);
}
