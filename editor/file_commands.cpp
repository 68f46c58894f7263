/*
 * Carries out the editor's commands that turn a song into another format or fetch one from it:
 * game-ready text, ZZM, MIDI and the objects of a world. The exports convert g_pSong, in the order
 * the song list gives, to bytes in memory and pass those to WriteChosen, which picks the path,
 * asks about replacing and writes. The imports convert a whole file first and call ReplaceSong
 * last, so a failure or a cancel on the way leaves the current song alone. Both world commands
 * begin with ChooseWorldObject, which keeps the last world's path in worldFile_ between calls.
 */
#include "editor/file_commands.h"

#include "convert/game_ready_text.h"
#include "convert/midi_songs.h"
#include "convert/zzm_songs.h"
#include "editor/composer_dlg.h"
#include "editor/midi_dlg.h"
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

#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace {

// What Export for the game puts in place of the song's extension.
constexpr std::string_view kGameReadyEnding = "-game.TXT";

// Only a request for opening demands that the file exist. The proposed path is left for the caller
// to set, since it depends on the song or on the last world.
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

// A summary's lines for a box, after the file it is about: each line in code
// page 437, the path as the file system spells it.
QString SummaryText(const std::string& path, const std::string& summary) {
    QString text = QFile::decodeName(path.c_str()) + ":";
    size_t begin = 0;
    // "a\nb" comes out as the path, a colon, " a" and then "b" on its own line. A newline at the
    // very end adds no blank line, because the loop stops once begin reaches the size; an empty
    // summary leaves just the path and colon.
    while (begin < summary.size()) {
        size_t end = summary.find('\n', begin);
        if (end == std::string::npos) {
            // The last line may lack its newline; the step below then puts begin one past the
            // size, which ends the loop.
            end = summary.size();
        }
        text += (begin == 0 ? " " : "\n") +
                GlyphText(std::string_view(summary).substr(begin, end - begin));
        begin = end + 1;
    }
    return text;
}

// A song the game-ready text refuses, and what the user can do about it.
QString GameReadyRefusal(const std::string& error) {
    // The error has to read on after "the", so it must begin with "export ": OnExportGame adds
    // that word itself, and OnPutIntoWorld comes here only when its error already starts with it.
    return QStringLiteral("The song cannot be made ready for the game: the %1.\n\n"
                          "Change or remove the line it names (select its module to see it), "
                          "or use Export, which writes the lines as they stand without "
                          "promising how the game plays them.")
        .arg(GlyphText(error));
}

} // namespace

// Puts the extension in place of the old one, or adds it where there is none. The ending need not
// begin with a dot: "/m/tune.TXT" with "-game.TXT" gives "/m/tune-game.TXT". An empty path stays
// empty, so a song without a file does not get a name made of an extension alone.
std::string WithExtension(const std::string& path, std::string_view extension) {
    if (path.empty()) {
        return path;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash, so that a folder's dot is not cut at: "/m/a.b/tune"
    // with ".ZZM" becomes "/m/a.b/tune.ZZM", not "/m/a.ZZM".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

FileCommands::FileCommands(CComposerDlg& window, FileChooser& files)
    : window_(window), files_(files) {}

// Gives back the path only when the bytes were written. A cancel, a declined replacement and a
// failed write all give nullopt, and the failure has been reported by then, so callers need no
// message of their own. The text in what is set into the middle of sentences, as in "The ZZM file
// was not written."
std::optional<std::string> FileCommands::WriteChosen(const FileRequest& request,
                                                     const std::string& bytes,
                                                     const std::string& what,
                                                     std::string_view ending) {
    FileRequest proposed = request;
    // The name offered is the song's own with the ending changed; without an ending, the request's
    // default extension is used after a dot.
    proposed.proposedPath = WithExtension(
        window_.SongFile(),
        ending.empty() ? "." + DefaultExtension(request).toStdString() : std::string(ending));
    std::optional<std::string> path = files_.Choose(proposed);
    if (!path) {
        return std::nullopt;
    }
    if (QFileInfo::exists(QFile::decodeName(path->c_str()))) {
        const int answer = window_.Messages().Ask(
            &window_,
            QFile::decodeName(path->c_str()) +
                QStringLiteral(" already exists.\n\nReplace it with the %1?")
                    .arg(QString::fromStdString(what)),
            QStringLiteral("Orlano"), {QStringLiteral("Replace"), QStringLiteral("Cancel")});
        // Zero is the first button, Replace; any other answer leaves the existing file as it is.
        if (answer != 0) {
            return std::nullopt;
        }
    }
    // Filled in beside a successful write: the user is told, but the path is still returned and
    // the caller carries on as after any other write.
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
    // The conversion reads g_pSong, so what the window shows of the current module has to be
    // stored there first, or the export would miss the latest edits.
    window_.StoreShownModule();
    const GameReadyText text = SongGameReadyText(*g_pSong, SongOrder(window_.SongList()));
    // Refused before a path is asked for, so the user never picks a file that cannot be written.
    if (!text.error.empty()) {
        window_.MessageBox(GameReadyRefusal("export " + text.error), {},
                           MessageBoxes::Kind::kError);
        return;
    }
    // A name of its own, so that it never silently replaces the plain
    // Export's file of the same song.
    WriteChosen(Request("Orlano - Export for the game", "TextFile(*.TXT,*.*)", "*.TXT;*.*;", true),
                FormatGameReady(text), "game-ready text", kGameReadyEnding);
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
    // WriteChosen stands first in the condition, so the file is written whether or not there are
    // notes, and the notes appear only once there is a file they apply to.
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
        // ImportZzm sees only the bytes and cannot name the file, so the path is put before its
        // error here.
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
    // The document is moved out, so the notes had to be copied into the arrival before this.
    window_.ReplaceSong(std::move(imported->document), arrival);
}

// Asks for a world file, then for one of its objects, and returns the choice together with the
// world as it was loaded. Failures are reported here, so on nullopt the callers simply return. The
// loaded bytes travel along because OnPutIntoWorld compares them with the file before it writes.
std::optional<FileCommands::WorldObject>
FileCommands::ChooseWorldObject(const std::string& title, const QString& prompt, bool forPut) {
    FileRequest request = Request(title, "WorldFile(*.ZZT)", "*.ZZT", false);
    // The first time, the song's name with .ZZT is offered; after that, the world chosen last.
    request.proposedPath =
        worldFile_.empty() ? WithExtension(window_.SongFile(), ".ZZT") : worldFile_;
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return std::nullopt;
    }
    // Remembered before the checks below, so a world that is then refused, or whose dialog is
    // cancelled, is still the one proposed next time.
    worldFile_ = *path;
    // A pipe or a device would hold the window until a writer came; a world
    // is a regular file.
    struct stat info {};
    // A failing stat does not refuse the file: LoadWorldFile tries the same path next and its
    // error is reported. Since stat follows symbolic links, a link to a regular file is accepted.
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
    // The heading below relies on at least one line, the first beginning with exactly this path:
    // it cuts path->size() bytes off the front, 8 for "/w/A.ZZT", and puts the decoded path in
    // their place.
    std::vector<WorldListLine> listing = WorldListing(*path, *loaded);
    // The world's own line begins with the path, which is not in code page 437.
    const QString heading = prompt + "\n" + QFile::decodeName(path->c_str()) +
                            GlyphText(std::string_view(listing.front().text).substr(path->size()));
    // The listing is moved into the dialog, so the heading had to be built from its first line
    // before this.
    CWorldDlg dialog(window_.GetResources(), window_.Messages(), QString::fromStdString(title),
                     heading, std::move(listing), &window_, forPut);
    // OK with no object selected counts as a cancel, which also keeps the reads of Chosen() below
    // from following a null pointer.
    if (dialog.DoModal() != kCommandOk || dialog.Chosen() == nullptr) {
        return std::nullopt;
    }
    WorldObject chosen;
    chosen.path = *path;
    chosen.loaded = std::move(*loaded);
    chosen.board = static_cast<size_t>(dialog.Chosen()->board);
    chosen.stat = dialog.Chosen()->stat;
    chosen.unshare = dialog.Unshare();
    chosen.cycle = dialog.Cycle();
    return chosen;
}

void FileCommands::OnPutIntoWorld() {
    window_.StoreShownModule();
    const std::optional<WorldObject> object =
        ChooseWorldObject("Orlano - Put into a World", QStringLiteral("Put the song into:"), true);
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
    // The board and stat numbers were picked from the listed bytes and mean the same object only
    // while the file is identical, so any difference at all refuses the put.
    if (update.Bytes() != object->loaded.bytes) {
        window_.ReportFailure("The world was not changed.",
                              QFile::decodeName(path.c_str()) +
                                  QStringLiteral(": the file changed while its objects were shown; "
                                                 "choose the object again."));
        return;
    }
    const std::vector<int32_t> order = SongOrder(window_.SongList());
    // Unless the dialog asked for separate code, an object that shares its code is refused here,
    // and the hint turns that refusal into the question below.
    WorldPut put = PutSongIntoWorld(
        *g_pSong, order, object->loaded, object->board, object->stat, object->cycle,
        object->unshare ? SharedCode::kGiveOwnCode : SharedCode::kRefuse);
    if (put.hint == WorldPutHint::kUnshare) {
        // Offered here, as the dialog's box would have done it.
        const int answer = window_.Messages().Ask(
            &window_,
            FileErrorText(path + ": " + put.error, path) +
                QStringLiteral(".\n\nGive the object its own code (as --unshare does)? The "
                               "others keep theirs as it is."),
            QStringLiteral("Orlano"),
            {QStringLiteral("Give it its own code"), QStringLiteral("Cancel")});
        if (answer != 0) {
            return;
        }
        // The same inputs with the other sharing choice. The whole result is replaced, so the
        // error checks below judge this second attempt and not the refused first one.
        put = PutSongIntoWorld(*g_pSong, order, object->loaded, object->board, object->stat,
                               object->cycle, SharedCode::kGiveOwnCode);
    }
    if (!put.error.empty()) {
        // When the song is at fault the message leaves out the world's path; otherwise the path
        // leads the error.
        if (put.songRefused) {
            // The game-ready text's refusals name an export line; the others the song.
            window_.MessageBox(
                put.error.starts_with("export ")
                    ? GameReadyRefusal(put.error)
                    : QStringLiteral("The world was not changed: %1.").arg(GlyphText(put.error)),
                {}, MessageBoxes::Kind::kError);
            return;
        }
        window_.ReportFailure("The world was not changed.",
                              FileErrorText(path + ": " + put.error, path));
        return;
    }
    std::string warning;
    // A put that alters nothing skips the write but still reports success below, as the world
    // already holds the song.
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
    // These warnings come from PutSongIntoWorld and join the main message. Inside the loop the
    // name hides the outer warning, which is Commit's and gets its own report afterwards.
    for (const std::string& warning : put.warnings) {
        text += "\n\nPlease note: " + GlyphText(warning) + ".";
    }
    window_.MessageBox(text);
    if (!warning.empty()) {
        window_.ReportWarning("The world was written.", warning);
    }
}

void FileCommands::OnTakeFromWorld() {
    const std::optional<WorldObject> object = ChooseWorldObject(
        "Orlano - Take from a World", QStringLiteral("Take the #PLAY lines of:"), false);
    if (!object) {
        return;
    }
    // Works from the world as loaded for the listing; nothing is written back, so the file need
    // not be read again or compared.
    WorldTake take = TakeSongFromWorld(object->loaded, object->board, object->stat, false);
    if (!take.error.empty()) {
        window_.ReportFailure("Nothing was taken from the world.",
                              FileErrorText(object->path + ": " + take.error, object->path));
        return;
    }
    // Each note begins with its own newline, so they can be appended directly to the heading
    // sentence below; if none apply, the arrival carries no notes.
    QString notes;
    if (take.respaced > 0) {
        notes += QStringLiteral("\nSpacing was made single in %1 of the lines, as a song file "
                                "keeps them.")
                     .arg(take.respaced);
    }
    for (size_t line : take.unstorable) {
        // The number is filled in before the object's text, so a percent sign in that text cannot
        // be taken for a place marker.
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

void FileCommands::OnImportMidi() {
    FileRequest request =
        Request("Orlano - Import MIDI File", "MidiFile(*.MID,*.MIDI)", "*.MID;*.MIDI;", false);
    request.proposedPath = WithExtension(window_.SongFile(), ".MID");
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return;
    }
    // Too big to be a MIDI file: refused before it is read into memory.
    std::error_code failed;
    // The error_code form does not throw. If the size cannot be had, the check is passed over and
    // ReadWholeFile reports what is wrong with the file.
    const std::uintmax_t size = std::filesystem::file_size(*path, failed);
    if (!failed && size > kMaxMidiFileBytes) {
        // The shift by 20 turns bytes into whole MiB for the message: a limit of 3145728 bytes
        // would read as 3.
        window_.ReportFailure("The MIDI file was not imported.",
                              QFile::decodeName(path->c_str()) +
                                  QStringLiteral(": %1 bytes, more than the %2 MiB a MIDI file is "
                                                 "read up to")
                                      .arg(size)
                                      .arg(kMaxMidiFileBytes >> 20));
        return;
    }
    std::string bytes;
    if (std::optional<std::string> error = ReadWholeFile(*path, bytes)) {
        window_.ReportFailure("The MIDI file was not imported.", FileErrorText(*error, *path));
        return;
    }
    std::string error;
    // Done before the dialog opens, so a file that is not usable MIDI is refused without asking
    // for options, and while bytes still holds the data that is moved into the dialog next.
    std::optional<MidiInfo> info = DescribeMidi(bytes, error);
    if (!info) {
        window_.ReportFailure("The MIDI file was not imported.",
                              FileErrorText(*path + ": " + error, *path));
        return;
    }
    CMidiImportDlg dialog(window_.GetResources(), window_.Messages(), *path, std::move(bytes),
                          std::move(*info), &window_);
    if (dialog.DoModal() != kCommandOk || dialog.Imported() == nullptr) {
        return;
    }
    // Refers to the result inside the dialog, which therefore has to live until the document is
    // moved out. The summary is turned into text first.
    MidiImport& imported = *dialog.Imported();
    SongArrival arrival; // of no file: unsaved until a save
    arrival.notes = QStringLiteral("The MIDI file was imported.\n\n") +
                    SummaryText(*path, imported.summaryText);
    window_.ReplaceSong(std::move(imported.document), arrival);
}

void FileCommands::OnExportMidi() {
    CMidiExportDlg dialog(window_.GetResources(), window_.Messages(), &window_);
    if (dialog.DoModal() != kCommandOk) {
        return;
    }
    // Stored only after the options are accepted, so a cancelled dialog leaves the song untouched,
    // yet before ExportMidi reads it.
    window_.StoreShownModule();
    std::string error;
    const std::optional<MidiExport> exported =
        ExportMidi(*g_pSong, SongOrder(window_.SongList()), dialog.Options(), error);
    if (!exported) {
        window_.MessageBox(
            QStringLiteral("The song cannot be written as a MIDI file: %1.").arg(GlyphText(error)),
            {}, MessageBoxes::Kind::kError);
        return;
    }
    // The summary is shown only after a completed write, headed by the path actually chosen, which
    // may differ from the one proposed.
    if (const std::optional<std::string> path =
            WriteChosen(Request("Orlano - Export MIDI File", "MidiFile(*.MID)", "*.MID", true),
                        exported->bytes, "MIDI file")) {
        window_.MessageBox(QStringLiteral("The MIDI file was written.\n\n") +
                           SummaryText(*path, exported->summaryText));
    }
}
